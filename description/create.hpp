#pragma once
// Creating the application description from the values compiled into the executable.
#include <string>

#include "core/description.hpp"
#include "core/result.hpp"
#include "description/description_source.hpp"

namespace veloran {

// Builds the description from `source`. Fails, with a message, when the version text is not a
// semantic version.
Result<Description, std::string> create_description(const DescriptionSource& source);

// The generated routine: the description of this build.
Result<Description, std::string> create_description();

}  // namespace veloran
