/*
 * Looks up each of three named documents in a list of embedded texts and parses it with the
 * matching reader, turning a missing or unparsable document into an internal-error message that
 * names it. read_builtin_packs reads "baseline.json", "stack.json" and "ux.json" in that order and
 * returns at the first failure.
 */
#include "core/rules/builtin_packs.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>

#include "core/rules/embedded_packs.h"

namespace tarnwick {

namespace {

// This is a linear scan, so the first entry with the name wins when names repeat; it returns
// nullopt when no entry matches.
std::optional<std::string_view> embedded_text(std::span<const EmbeddedPack> docs,
                                              std::string_view name) {
  for (const EmbeddedPack& pack : docs) {
    if (pack.name == name) return pack.text;
  }
  return std::nullopt;
}

// The result type is deduced from the reader, PackMap for read_pack_document and UxMap for
// read_ux_document, so one helper serves both.
template <class Read>
auto read_builtin(std::span<const EmbeddedPack> docs, std::string_view name, Read read)
    -> std::expected<typename decltype(read(std::string_view()))::value_type, std::string> {
  auto text = embedded_text(docs, name);
  if (!text)
    return std::unexpected(fmt::format("tarnwick: internal error: built-in {} is missing", name));
  auto doc = read(*text);
  if (!doc) {
    return std::unexpected(
        fmt::format("tarnwick: internal error: built-in {} is invalid: {}", name, doc.error()));
  }
  return doc;
}

}  // namespace

std::expected<BuiltinPacks, std::string> read_builtin_packs() {
  return read_builtin_packs(embedded_packs());
}

std::expected<BuiltinPacks, std::string> read_builtin_packs(std::span<const EmbeddedPack> docs) {
  BuiltinPacks packs;
  auto baseline = read_builtin(docs, "baseline.json", read_pack_document);
  if (!baseline) return std::unexpected(baseline.error());
  auto stack = read_builtin(docs, "stack.json", read_pack_document);
  if (!stack) return std::unexpected(stack.error());
  auto ux = read_builtin(docs, "ux.json", read_ux_document);
  if (!ux) return std::unexpected(ux.error());
  return BuiltinPacks{std::move(*baseline), std::move(*stack), std::move(*ux)};
}

}  // namespace tarnwick
