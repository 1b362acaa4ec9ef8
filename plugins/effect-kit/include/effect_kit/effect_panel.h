#pragma once

// An effect control's window: the emblem, the heading and one field per parameter of the
// plug-in's table, in two columns. The values live in these child widgets only; whoever asks
// reads them from here at that moment.

#include "effect_kit/parameters.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <span>
#include <vector>

namespace effect_kit {

class EffectPanel final : public QWidget {
public:
    EffectPanel(const QString& heading, const QImage& emblem, std::span<const ParameterDeclaration> table);

    // The value of the table's parameter `index`; a text box that holds no whole number fails
    // with an error that names its label and the text, from `source`.
    std::int32_t value(std::size_t index, const char* source) const;
    // Shows `value` in the field of parameter `index`, as if entered there.
    void show(std::size_t index, std::int32_t value);

private:
    std::span<const ParameterDeclaration> table_;
    std::vector<QWidget*> fields_;  // one per parameter, in table order
};

}  // namespace effect_kit
