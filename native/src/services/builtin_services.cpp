#include "services/builtin_services.hpp"

namespace morva::services {

std::vector<std::unique_ptr<Service>> make_builtin_services(Shell& /*shell*/) {
  std::vector<std::unique_ptr<Service>> out;
  for (auto name : kBuiltinServices)
    out.push_back(std::make_unique<DecliningService>(std::string(name)));
  return out;
}

}  // namespace morva::services
