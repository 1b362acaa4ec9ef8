#pragma once

#include "shell/twips.h"

#include <QObject>
#include <QSize>

#include <vector>

class QWidget;

namespace texmill {

// Lets a form whose controls stand at fixed twips grow with its window: each control it
// follows moves and grows by its shares of the width and height the form has gained over the
// size it was designed at. The form never becomes smaller than that size.
class GrowingForm : public QObject {
public:
    // Shares of the gained width (left, width) and height (top, height), from 0 to 1.
    struct Shares {
        float left = 0;
        float top = 0;
        float width = 0;
        float height = 0;
    };

    GrowingForm(QWidget* form, QSize designed);
    // `control` keeps its designed place, as placed now, plus its shares of what the form gains.
    void follow(QWidget* control, Shares shares);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Follower {
        QWidget* control;
        Twips designed;
        Shares shares;
    };
    void arrange();

    QWidget* form_;
    QSize designed_;
    std::vector<Follower> followers_;
};

}  // namespace texmill
