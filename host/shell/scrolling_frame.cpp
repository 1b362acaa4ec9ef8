#include "shell/scrolling_frame.h"

#include "shell/twips.h"

#include <QChildEvent>
#include <QScrollArea>

#include <algorithm>

namespace texmill {

namespace {

// The visible surface starts just below the caption and inside the border, so that the caption
// and the border stay in view while the controls scroll.
constexpr float surfaceLeftTwips = 30;
constexpr float surfaceTopTwips = 225;
constexpr float surfaceMarginTwips = 30;
// Room left under the lowest control when the surface has to grow.
constexpr float bottomMarginTwips = 120;

}  // namespace

FrameSurface::FrameSurface(QPoint originInFrame, QWidget* parent) : QWidget(parent), originInFrame_(originInFrame)
{
}

void FrameSurface::fitToControls()
{
    // The parent is the scroll area's viewport: the surface is never narrower or lower than it.
    const QWidget* viewport = parentWidget();
    if (!viewport)
        return;
    int lowest = 0;
    for (const QObject* child : children()) {
        const auto* control = qobject_cast<const QWidget*>(child);
        if (control && !control->isHidden())
            lowest = std::max(lowest, control->geometry().bottom() + 1);
    }
    const int needed = lowest > viewport->height() ? lowest + twipsToPixels(bottomMarginTwips) : viewport->height();
    if (size() != QSize(viewport->width(), needed))
        resize(viewport->width(), needed);
}

void FrameSurface::childEvent(QChildEvent* event)
{
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    QWidget::childEvent(event);
    fitToControls();
}

// Watches the surface's controls and the viewport: either changing may change the extent.
bool FrameSurface::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        fitToControls();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

ScrollingFrame::ScrollingFrame(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent),
      scrollArea_(new QScrollArea(this)),
      surface_(new FrameSurface(QPoint(twipsToPixels(surfaceLeftTwips), twipsToPixels(surfaceTopTwips)), nullptr))
{
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab goes to the controls on the surface, and the area scrolls to show the one in focus.
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    // Transparent, so that the frame looks the same as one that does not scroll.
    scrollArea_->setAutoFillBackground(false);
    scrollArea_->viewport()->setAutoFillBackground(false);
    surface_->setAutoFillBackground(false);
    scrollArea_->setWidget(surface_);
    scrollArea_->setWidgetResizable(false);
    scrollArea_->viewport()->installEventFilter(surface_);
}

void ScrollingFrame::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    const QPoint origin = surface_->originInFrame();
    const int margin = twipsToPixels(surfaceMarginTwips);
    scrollArea_->setGeometry(origin.x(), origin.y(), std::max(0, width() - origin.x() - margin),
                             std::max(0, height() - origin.y() - margin));
    surface_->fitToControls();
}

}  // namespace texmill
