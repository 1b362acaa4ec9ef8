/*
 * Builds a link's default progId: plugin, then "Plugin.", then plugin again, so "Blur" gives
 * "BlurPlugin.Blur".
 */
#include "batch/chain.h"

namespace batch {

std::string pluginProgId(std::string_view plugin)
{
    std::string id(plugin);
    id.append("Plugin.").append(plugin);
    return id;
}

}  // namespace batch
