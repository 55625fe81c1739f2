#pragma once

// The shared Sigma test data (rules, logsource mapping, regression cases), read in place.

#include <string>

namespace ravelstone::test {

// $RAVELSTONE_SIGMA, else ../shared/sigma beside the source tree; empty when it is absent.
std::string sigma_folder();

}  // namespace ravelstone::test
