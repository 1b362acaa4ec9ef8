#include "viewer/picture_viewer.h"

#include "shell/twips.h"

#include "automation/widgets/dialogs.h"

#include <QBoxLayout>
#include <QHideEvent>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace texmill {

namespace {

// The window opens with this client area, whatever size it was last left at.
constexpr float clientWidthTwips = 3945;
constexpr float clientHeightTwips = 2610;

// One wheel notch or one Ctrl +/− changes the scale by this factor, within these bounds.
constexpr double zoomStep = 1.25;
constexpr double smallestZoom = 1.0 / 16;
constexpr double largestZoom = 32;

constexpr int checkerSquare = 8;

QImage readPicture(const QString& path)
{
    if (path.isEmpty())  // a failed preview hands over no path at all
        return {};
    QImageReader reader(path);
    return reader.read();  // no picture in the file: nothing to show, and nothing to report
}

}  // namespace

// The picture at its scale, on a checkerboard where it is transparent: light and mid grey
// squares, as image editors show transparency.
class PictureCanvas : public QWidget {
public:
    explicit PictureCanvas(QWidget* parent) : QWidget(parent) {}

    void show(const QImage* picture, double scale)
    {
        picture_ = picture;
        const QSize size = picture && !picture->isNull()
                               ? QSize(std::max(1, static_cast<int>(std::lround(picture->width() * scale))),
                                       std::max(1, static_cast<int>(std::lround(picture->height() * scale))))
                               : QSize(0, 0);
        resize(size);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!picture_ || picture_->isNull())
            return;
        QPainter painter(this);
        if (picture_->hasAlphaChannel()) {
            for (int y = 0; y < height(); y += checkerSquare)
                for (int x = 0; x < width(); x += checkerSquare)
                    painter.fillRect(x, y, checkerSquare, checkerSquare,
                                     (x / checkerSquare + y / checkerSquare) % 2 ? QColor(204, 204, 204) : Qt::white);
        }
        // Pixels stay sharp when enlarged: a texture artist looks at them one by one.
        painter.drawImage(rect(), *picture_);
    }

private:
    const QImage* picture_ = nullptr;
};

PictureViewer::PictureViewer(QWidget* parent)
    : QDialog(parent),
      area_(new QScrollArea(this)),
      canvas_(new PictureCanvas(area_)),
      fit_(new QToolButton(this)),
      actualSize_(new QToolButton(this)),
      zoomIn_(new QToolButton(this)),
      zoomOut_(new QToolButton(this)),
      beforeAfter_(new QToolButton(this)),
      scaleLabel_(new QLabel(this))
{
    setObjectName(QStringLiteral("PictureViewer"));
    setAccessibleDescription(QStringLiteral("PictureViewer"));
    setWindowTitle(QStringLiteral("PictureViewer"));
    setModal(true);

    area_->setFrameShape(QFrame::NoFrame);
    area_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area_->setWidget(canvas_);
    area_->setFocusPolicy(Qt::NoFocus);
    area_->viewport()->installEventFilter(this);

    const auto button = [this](QToolButton* tool, const QString& caption, const QString& name,
                               const QKeySequence& shortcut, const QString& tip) {
        tool->setText(caption);
        tool->setObjectName(name);
        tool->setAccessibleName(caption);
        tool->setAccessibleDescription(tip);
        tool->setToolTip(tip + QStringLiteral("（") + shortcut.toString(QKeySequence::NativeText) + QStringLiteral("）"));
        tool->setFocusPolicy(Qt::StrongFocus);
        // A key acts at once; a button's own shortcut would show a pressed button first.
        connect(new QShortcut(shortcut, this), &QShortcut::activated, tool, &QToolButton::click);
    };
    button(fit_, QStringLiteral("适合窗口"), QStringLiteral("cmdFit"), QKeySequence(Qt::CTRL | Qt::Key_0),
           QStringLiteral("缩小比窗口大的图片以完整显示"));
    button(actualSize_, QStringLiteral("1:1"), QStringLiteral("cmdActualSize"), QKeySequence(Qt::CTRL | Qt::Key_1),
           QStringLiteral("按实际像素显示"));
    button(zoomIn_, QStringLiteral("放大"), QStringLiteral("cmdZoomIn"), QKeySequence::ZoomIn, QStringLiteral("放大"));
    button(zoomOut_, QStringLiteral("缩小"), QStringLiteral("cmdZoomOut"), QKeySequence::ZoomOut, QStringLiteral("缩小"));
    button(beforeAfter_, QStringLiteral("处理前"), QStringLiteral("cmdBefore"), QKeySequence(Qt::Key_B),
           QStringLiteral("在预览与处理前的源文件之间切换"));
    beforeAfter_->setCheckable(true);
    scaleLabel_->setObjectName(QStringLiteral("lblScale"));

    connect(fit_, &QToolButton::clicked, this, [this] { setZoom(std::nullopt); });
    connect(actualSize_, &QToolButton::clicked, this, [this] { setZoom(1.0); });
    connect(zoomIn_, &QToolButton::clicked, this, [this] { zoomBy(zoomStep); });
    connect(zoomOut_, &QToolButton::clicked, this, [this] { zoomBy(1 / zoomStep); });
    connect(beforeAfter_, &QToolButton::toggled, this, [this] { refresh(); });

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    for (QWidget* part : {static_cast<QWidget*>(fit_), static_cast<QWidget*>(actualSize_),
                          static_cast<QWidget*>(zoomOut_), static_cast<QWidget*>(zoomIn_),
                          static_cast<QWidget*>(beforeAfter_), static_cast<QWidget*>(scaleLabel_)})
        bar->addWidget(part);
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(area_, 1);
    layout->addLayout(bar);
    // The window keeps the size it opens at, however wide the bar's buttons would like to be.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(0, 0);
}

bool PictureViewer::setPic(const QString& path, const QString& before)
{
    if (!loaded_ && !load())
        return false;
    // The drawing surface: a window the system will not give cannot show anything.
    create();
    if (!windowHandle()) {
        failure(QStringLiteral("出现错误！"), QStringLiteral("错误"));
        return false;
    }
    pic_ = path;
    picture_ = readPicture(path);  // one picture at a time, the new one in place of the old
    before_ = readPicture(before);
    beforeAfter_->setChecked(false);
    beforeAfter_->setEnabled(!before_.isNull());
    refresh();
    return true;
}

void PictureViewer::setZoom(std::optional<double> factor)
{
    zoom_ = factor ? std::optional(std::clamp(*factor, smallestZoom, largestZoom)) : std::nullopt;
    refresh();
}

void PictureViewer::zoomBy(double step) { setZoom(scale() * step); }

bool PictureViewer::showsBefore() const { return beforeAfter_->isChecked() && !before_.isNull(); }

double PictureViewer::scale() const
{
    if (zoom_)
        return *zoom_;
    const QImage& shown = showsBefore() ? before_ : picture_;
    if (shown.isNull())
        return 1.0;
    const QSize room = area_->maximumViewportSize();
    return std::min({1.0, static_cast<double>(room.width()) / shown.width(),
                     static_cast<double>(room.height()) / shown.height()});
}

void PictureViewer::refresh()
{
    const double shownScale = scale();
    canvas_->show(showsBefore() ? &before_ : &picture_, shownScale);
    scaleLabel_->setText(QStringLiteral("%1%").arg(std::lround(shownScale * 100)));
}

bool PictureViewer::load()
{
    // Every picture the program shows is a PNG; without a reader for it nothing can be shown.
    if (!QImageReader::supportedImageFormats().contains("png")) {
        failure(QStringLiteral("加载GDI+失败！"), QStringLiteral("加载错误"));
        return false;
    }
    resize(twipsToPixels(clientWidthTwips), twipsToPixels(clientHeightTwips));
    loaded_ = true;
    return true;
}

void PictureViewer::failure(const QString& text, const QString& title)
{
    automation::dialogs().message(this, text, title, automation::Dialogs::Buttons::Ok,
                                  automation::Dialogs::Icon::Critical);
    picture_ = QImage();
    before_ = QImage();
    pic_.clear();
    loaded_ = false;
    refresh();
    hide();
}

void PictureViewer::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    refresh();  // a fitted picture follows the window
}

bool PictureViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == area_->viewport() && event->type() == QEvent::Wheel) {
        const int notches = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (notches != 0)
            zoomBy(notches > 0 ? zoomStep : 1 / zoomStep);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PictureViewer::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Opening centres the window; restoring it from the task bar (a spontaneous show) leaves it
    // where the user had it.
    if (event->spontaneous())
        return;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void PictureViewer::hideEvent(QHideEvent* event)
{
    // Closing lets the picture go; the next use opens the window afresh. Minimising hides the
    // window too (a spontaneous hide): the picture must still be there when it is restored.
    if (!event->spontaneous()) {
        picture_ = QImage();
        before_ = QImage();
        pic_.clear();
        loaded_ = false;
        refresh();
    }
    QDialog::hideEvent(event);
}

}  // namespace texmill
