#pragma once

#include <string_view>

// Names the page side and the host side must agree on. They live in one place so that the page
// scripts, the bridge and the router cannot drift apart.
namespace morva::names {

// The word that names the shell inside diagnostics and error texts.
inline constexpr std::string_view kShellWord = "Morva";

// The private scheme that serves the embedded web files, and its one host.
inline constexpr std::string_view kPrivateScheme = "morva";
inline constexpr std::string_view kPrivateHost = "localhost";
inline constexpr std::string_view kPrivateOrigin = "morva://localhost";

// The command channel's scheme and message handler.
inline constexpr std::string_view kIpcScheme = "ipc";

// The shell's internal command that fetches large channel payloads.
inline constexpr std::string_view kFetchChannelDataCommand = "plugin:__MORVA_CHANNEL__|fetch";

// The internal service behind the channel-data command, and the header naming the payload.
inline constexpr std::string_view kChannelServiceName = "__MORVA_CHANNEL__";
inline constexpr std::string_view kChannelIdHeader = "Morva-Channel-Id";

// Bridge headers.
inline constexpr std::string_view kInvokeKeyHeader = "Morva-Invoke-Key";
inline constexpr std::string_view kCallbackHeader = "Morva-Callback";
inline constexpr std::string_view kErrorHeader = "Morva-Error";
inline constexpr std::string_view kResponseHeader = "Morva-Response";
// The id of the document a call comes from (the message path carries it in kDocumentField).
inline constexpr std::string_view kDocumentHeader = "Morva-Document";

// Page globals.
inline constexpr std::string_view kBridgeObject = "__MORVA_INTERNALS__";
inline constexpr std::string_view kPublicApiObject = "__MORVA__";
inline constexpr std::string_view kWindowFlag = "isMorva";

// The JSON field that carries the invoke key on the message path.
inline constexpr std::string_view kInvokeKeyField = "__MORVA_INVOKE_KEY__";
inline constexpr std::string_view kDocumentField = "__MORVA_DOCUMENT__";

// The JSON field in which a message from a page of Morva's private origin carries the run's seal
// for such pages: the message path's proof of where a call comes from (the scheme path has the
// engine's Origin header).
inline constexpr std::string_view kLocalSealField = "__MORVA_LOCAL_SEAL__";

// The bridge object's member holding the id its document drew, which every script Morva sends
// into a page for a call checks before it acts.
inline constexpr std::string_view kDocumentIdMember = "documentId";

// The method key under which a page object says how it crosses the bridge (the public API's
// SERIALIZE_TO_IPC_FN holds the same key).
inline constexpr std::string_view kToIpcKey = "__MORVA_TO_IPC_KEY__";

// The bridge object's member holding the frozen security mode descriptor.
inline constexpr std::string_view kSecurityModeMember = "__MORVA_PATTERN__";

// The page global through which the event service removes listener callbacks.
inline constexpr std::string_view kEventRegistryObject = "__MORVA_EVENT_INTERNALS__";

// How a page-side channel object travels in arguments: this prefix and its callback id.
inline constexpr std::string_view kChannelArgPrefix = "__CHANNEL__:";

}  // namespace morva::names
