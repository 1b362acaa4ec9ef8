#pragma once

#include <QGroupBox>
#include <QPoint>

class QScrollArea;

namespace texmill {

// The surface that holds a scrolling frame's controls. It grows to take in every shown control,
// so that what is placed below the frame's lower edge can be scrolled to.
class FrameSurface : public QWidget {
    Q_OBJECT

public:
    FrameSurface(QPoint originInFrame, QWidget* parent);

    // Where the surface's top left lies within the frame when not scrolled: controls are placed
    // in frame coordinates, so placing subtracts this.
    QPoint originInFrame() const { return originInFrame_; }
    void fitToControls();

protected:
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint originInFrame_;
};

// A captioned frame whose controls scroll when they run past its lower edge: rows and entries
// are added below one another without bound, and a user must still reach the last of them.
class ScrollingFrame : public QGroupBox {
    Q_OBJECT

public:
    ScrollingFrame(const QString& caption, QWidget* parent);

    // The parent to give the frame's controls.
    FrameSurface* surface() const { return surface_; }
    QScrollArea* scrollArea() const { return scrollArea_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QScrollArea* scrollArea_;
    FrameSurface* surface_;
};

}  // namespace texmill
