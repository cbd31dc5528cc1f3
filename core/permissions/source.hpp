#pragma once
// The readable permission file (page/permissions.txt): the commands pages may call and the
// scopes of the services. Its grammar is described at the top of that file. The build embeds the
// text; it is parsed once when the application description is created.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/permissions/scope.hpp"
#include "core/result.hpp"

namespace veloran::permissions {

struct PermissionSource {
  std::vector<std::string> commands;            // "plugin:service|operation", in file order
  std::map<std::string, Scope> service_scopes;  // by service name
};

// Errors read "line N: ..." with N counted from 1.
Result<PermissionSource, std::string> parse_permission_source(std::string_view text);

}  // namespace veloran::permissions
