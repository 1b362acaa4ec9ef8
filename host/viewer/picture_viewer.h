#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;

namespace texmill {

class PictureCanvas;

// The window that shows one picture file, a source texture or a preview, from its top left
// corner over a checkerboard that shows where it is transparent. A picture larger than the
// window is fitted into it unless the user chose a zoom of their own (1:1, the wheel, Ctrl +
// and Ctrl −), which then holds for every picture until the user fits again. A preview can be
// switched with the source it was made from. The program keeps one and shows it modally for
// each picture; closing it lets the picture go.
class PictureViewer : public QDialog {
    Q_OBJECT

public:
    explicit PictureViewer(QWidget* parent = nullptr);

    // The file to show, read at once, and the source it was made from, if any. A file that
    // holds no readable picture leaves the window empty and says nothing. False when the window
    // could not be made ready (the user has been told): it is then not to be shown.
    bool setPic(const QString& path, const QString& before = {});
    const QString& pic() const { return pic_; }
    const QImage& picture() const { return picture_; }
    const QImage& before() const { return before_; }

    // The scale the user chose, or none for fitting pictures larger than the window.
    std::optional<double> zoom() const { return zoom_; }
    void setZoom(std::optional<double> factor);
    // The scale the picture is drawn at now.
    double scale() const;
    // Whether the source is on show instead of the preview.
    bool showsBefore() const;

    QToolButton* fitButton() const { return fit_; }
    QToolButton* actualSizeButton() const { return actualSize_; }
    QToolButton* zoomInButton() const { return zoomIn_; }
    QToolButton* zoomOutButton() const { return zoomOut_; }
    QToolButton* beforeButton() const { return beforeAfter_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool load();
    void failure(const QString& text, const QString& title);
    void zoomBy(double step);
    // Puts the picture on show at the scale of the moment.
    void refresh();

    QString pic_;
    QImage picture_;
    QImage before_;
    bool loaded_ = false;
    std::optional<double> zoom_;
    QScrollArea* area_;
    PictureCanvas* canvas_;
    QToolButton* fit_;
    QToolButton* actualSize_;
    QToolButton* zoomIn_;
    QToolButton* zoomOut_;
    QToolButton* beforeAfter_;
    QLabel* scaleLabel_;
};

}  // namespace texmill
