// libFuzzer target: the registry's text, as registry.reg holds it and Registry::Load takes it.
// Besides crashes: a text refused must change nothing, and a text taken must come back from
// its dump as the same registry (the dump loads into a fresh registry and dumps the same).
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/registry/registry_service.h"
#include "platform/registry/registry_text.h"
#include "tests/fuzz/fuzz_finding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        ce::detail::ParseRegistryText(text, "fuzz.reg");
    } catch (const std::runtime_error&) {
    }

    ce::Registry registry{std::filesystem::path()};
    try {
        registry.Load(text);
    } catch (const std::runtime_error&) {
        if (!registry.Dump().empty()) fuzz::Finding("a refused text changed the registry");
        return 0;
    }
    const std::string dump = registry.Dump();
    ce::Registry again{std::filesystem::path()};
    try {
        again.Load(dump);
    } catch (const std::runtime_error& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        fuzz::Finding("the registry's own dump does not load");
    }
    if (again.Dump() != dump) fuzz::Finding("the dump does not load as the same registry");
    return 0;
}
