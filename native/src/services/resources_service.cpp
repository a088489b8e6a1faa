/*
 * Finds and closes the objects a page refers to by number. tables_for gathers one call's tables:
 * its page's, then its window's, then the application's. find_resource and close both walk them in
 * that order and stop at the first table that answers, so a number in the page table shadows the
 * same number in a wider table. Both give the same unknown_resource text when no table holds the
 * number.
 */
#include "services/resources_service.hpp"

#include <functional>

#include "base/try.hpp"
#include "services/service_args.hpp"

namespace morva::services {

std::vector<std::shared_ptr<ResourceTable>> tables_for(Shell& shell, const PageCall& call) {
  std::vector<std::shared_ptr<ResourceTable>> out;
  // A page or window table that is gone is skipped, so the list can hold only the application
  // table.
  if (auto page = shell.page_resources(call.webview_label)) out.push_back(std::move(page));
  if (auto window = shell.window_resources(call.window_label)) out.push_back(std::move(window));
  // Not owned by the shell's caller: an aliasing pointer that never deletes.
  out.emplace_back(std::shared_ptr<ResourceTable>{}, &shell.app_resources());
  return out;
}

std::string unknown_resource(std::uint32_t rid) {
  return "resource id " + std::to_string(rid) + " is not valid";
}

std::expected<std::shared_ptr<Resource>, std::string> find_resource(Shell& shell,
                                                                    const PageCall& call,
                                                                    std::uint32_t rid) {
  for (const auto& table : tables_for(shell, call)) {
    if (auto found = table->get(rid)) return found;
  }
  return std::unexpected(unknown_resource(rid));
}

std::expected<std::uint32_t, std::string> rid_argument(const Arguments& arguments,
                                                       std::string_view command) {
  return required_u32(arguments, command, "rid");
}

ResourcesService::ResourcesService(Shell& shell)
    : TableService({{"close", std::bind_front(&ResourcesService::close, this)}}), shell_(shell) {}

Answer ResourcesService::close(const PageCall& call) {
  const std::uint32_t rid = MORVA_TRY(rid_argument(call.arguments, call.command));
  for (const auto& table : tables_for(shell_, call)) {
    // Only the first table that knows the number closes it, and null is the page's answer for
    // success.
    if (table->close(rid)) return nullptr;
  }
  return std::unexpected(unknown_resource(rid));
}

}  // namespace morva::services
