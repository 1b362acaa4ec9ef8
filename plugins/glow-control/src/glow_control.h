#pragma once

// The control that the host places in a chain row for every Glow link: it shows the glow's
// parameters and packs them into the collection that the plug-in object reads.

#include "automation/collection.h"
#include "automation/widgets/control.h"

#include <QPointer>

#include <cstdint>

namespace glow_control {

class GlowPanel;

class Glow final : public automation::Control {
public:
    ~Glow() override;
    const automation::TypeInfo& typeInfo() const override;
    QWidget* widget() override;

private:
    // The panel, made on first need; fails once the window that took it has destroyed it.
    GlowPanel& panel();

    std::int32_t opacity();
    std::int32_t length();
    std::int32_t colour();
    bool flash();
    automation::Ref<automation::Collection> pack();
    // Shows the values of a collection that Pack made (a saved chain's): each of Flash, Color,
    // Opacity and Length that it holds; the others stay as they are. A value of the wrong type
    // fails with the type-mismatch error and changes nothing.
    void unpack(const automation::Value& parameters);

    QPointer<GlowPanel> panel_;
    bool panelMade_ = false;
};

}  // namespace glow_control
