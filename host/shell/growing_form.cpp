/*
 * Moves and resizes a form's followed controls each time the form is resized, using only the
 * growth past its designed size. The constructor makes the designed size the form's minimum and
 * installs this object as the form's event filter. That filter calls arrange on each resize.
 * follow records the control's current geometry as its designed place and arranges at once, so a
 * control added after a resize lands in the right place straight away.
 */
#include "shell/growing_form.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace texmill {

GrowingForm::GrowingForm(QWidget* form, QSize designed) : QObject(form), form_(form), designed_(designed)
{
    form->setMinimumSize(designed);
    form->installEventFilter(this);
}

void GrowingForm::follow(QWidget* control, Shares shares)
{
    followers_.push_back({control, controlGeometry(control), shares});
    arrange();
}

bool GrowingForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_ && event->type() == QEvent::Resize)
        arrange();
    // The resize is passed on, never consumed, so the form still handles it itself.
    return QObject::eventFilter(watched, event);
}

void GrowingForm::arrange()
{
    // Before the form is first laid out it may be smaller; its controls then stand as designed.
    const float wider = static_cast<float>(std::max(0, form_->width() - designed_.width())) * TwipsPerPixel;
    const float higher = static_cast<float>(std::max(0, form_->height() - designed_.height())) * TwipsPerPixel;
    // Example: with the form 100 pixels wider than designed and a left share of 0.5, the control
    // moves right by 50 pixels' worth of twips; a share of 0 keeps that edge fixed.
    for (const Follower& f : followers_)
        placeControl(f.control, {f.designed.left + f.shares.left * wider, f.designed.top + f.shares.top * higher,
                                 f.designed.width + f.shares.width * wider, f.designed.height + f.shares.height * higher});
}

}  // namespace texmill
