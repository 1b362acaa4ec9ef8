/*
 * Converts parameters between the chain's values and the automation layer. parameterCollection
 * builds a fresh keyed Collection from a link's parameters. frozenParameters turns a Collection
 * back into named Parameters, raising TypeMismatch for an unnamed entry or for a value that is not
 * boolean, integer, real or text.
 */
#include "batch/chain_values.h"

#include "automation/error.h"

namespace batch {

namespace {

constexpr const char* errorSource = "texmill";

automation::Value automationValue(const ParameterValue& value)
{
    return std::visit([](const auto& v) { return automation::Value(v); }, value);
}

ParameterValue chainValue(const automation::Value& value, const std::string& name)
{
    using Type = automation::Value::Type;
    switch (value.type()) {
    case Type::Boolean: return value.toBool();
    // Int16 widens to int32 and Single to double, so the four chain types cover both widths.
    case Type::Int16:
    case Type::Int32: return value.toInt32();
    case Type::Single:
    case Type::Double: return value.toDouble();
    case Type::String: return value.toString();
    default:
        automation::raise(automation::TypeMismatch, errorSource,
                          "参数“" + name + "”的值不是布尔值、整数、实数或文本，无法保存到处理链中");
    }
}

}  // namespace

automation::Ref<automation::Collection> parameterCollection(const Link& link)
{
    auto parameters = automation::make<automation::Collection>();
    for (const Parameter& parameter : link.parameters)
        parameters->add(automationValue(parameter.value), parameter.name);
    return parameters;
}

std::vector<Parameter> frozenParameters(const automation::Collection& packed)
{
    std::vector<Parameter> parameters;
    for (const automation::Collection::Entry& entry : packed) {
        if (!entry.key)
            automation::raise(automation::TypeMismatch, errorSource,
                              "控件打包的参数第 " + std::to_string(parameters.size() + 1) + " 项没有名称");
        parameters.push_back({*entry.key, chainValue(entry.value, *entry.key)});
    }
    return parameters;
}

}  // namespace batch
