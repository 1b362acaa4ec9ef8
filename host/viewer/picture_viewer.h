#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

namespace texmill {

// The window that shows one picture file, a source texture or a preview: drawn from the
// window's top left corner at its own size, cut off where the window ends, never scaled. The
// program keeps one and shows it modally for each picture; closing it lets the picture go.
class PictureViewer : public QDialog {
    Q_OBJECT

public:
    explicit PictureViewer(QWidget* parent = nullptr);

    // The file to show, read at once. A file that holds no readable picture leaves the window
    // empty and says nothing. False when the window could not be made ready (the user has been
    // told): it is then not to be shown.
    bool setPic(const QString& path);
    const QString& pic() const { return pic_; }
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool load();
    void failure(const QString& text, const QString& title);

    QString pic_;
    QImage picture_;
    bool loaded_ = false;
};

}  // namespace texmill
