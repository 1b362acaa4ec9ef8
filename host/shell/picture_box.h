#pragma once

#include <QFrame>
#include <QImage>

#include <filesystem>

namespace texmill {

// A box that shows a picture at its natural size from its top left corner, clipped by the box,
// on its own background. The logos, the library icons and the chain panels are picture boxes.
// Given a focus policy, it draws a frame in the highlight colour while it has the focus.
class PictureBox : public QFrame {
    Q_OBJECT

public:
    explicit PictureBox(QWidget* parent = nullptr);

    const QImage& picture() const { return picture_; }
    void setPicture(const QImage& picture);

    // The background colour; an invalid colour leaves the window's own background.
    QColor background() const { return background_; }
    void setBackground(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QColor background_;
};

// Reads a JPEG or BMP picture file. A missing file raises FileNotFound (53) and a file that
// holds no readable picture raises InvalidPicture (481); both name the file.
QImage loadPictureFile(const std::filesystem::path& file);


}  // namespace texmill
