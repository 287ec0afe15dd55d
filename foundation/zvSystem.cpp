/*
 * Turns a file's product version into one number and ends the session or the machine on request. A
 * version lookup picks a resource module, reads four 16-bit words from its version block and hands
 * them, packed in pairs, to the shared formula. A shutdown request is reduced to one
 * plat::SessionEnd value and tried once; the message sink hears of it only when that fails.
 */
#include "foundation/zvSystem.h"

#include "platform/files.h"
#include "platform/resource.h"

namespace {

constexpr unsigned kEwxShutdown = 0x1;
constexpr unsigned kEwxReboot = 0x2;
constexpr unsigned kEwxPowerOff = 0x8;

}  // namespace

std::uint32_t zvVersionNumberFromParts(std::uint32_t productVersionMS, std::uint32_t productVersionLS) {
    std::uint32_t major = productVersionMS >> 16, minor = productVersionMS & 0xFFFF;
    std::uint32_t build = productVersionLS >> 16, revision = productVersionLS & 0xFFFF;
    return major * 1000 + minor * 100 + build * 10 + revision;
}

std::uint32_t zvGetVersionNumber(const std::wstring& path) {
    constexpr std::uint32_t kNoVersion = 0xFFFFFFFF;
    if (!plat::PathExists(path)) return kNoVersion;
    // The running program's resources are compiled into it rather than stored as a module file.
    const bool running = plat::IsRunningExecutable(path);
    plat::ResourceModulePtr module =
        running ? plat::OwnResourceModule() : plat::ResourceModule::LoadFile(path);
    const plat::VersionBlock* block = module ? module->FindVersion() : nullptr;
    if (!block) return kNoVersion;
    const std::uint16_t* v = block->productVersion;
    return zvVersionNumberFromParts((std::uint32_t{v[0]} << 16) | v[1], (std::uint32_t{v[2]} << 16) | v[3]);
}

int zvGetWindowsVersionId() {
    return 0;
}

void zvShutdownSystem(unsigned flags, const zvMessageSink& sink,
                      const std::function<bool(plat::SessionEnd)>& endSession) {
    plat::SessionEnd how = plat::SessionEnd::kLogOff;
    // Reboot is tested first, so flags 3 (shutdown and reboot) restart the system.
    if (flags & kEwxReboot)
        how = plat::SessionEnd::kReboot;
    else if (flags & (kEwxShutdown | kEwxPowerOff))
        how = plat::SessionEnd::kPowerOff;
    // An empty endSession counts as a refusal.
    if (endSession && endSession(how)) return;
    if (sink) sink(L"System cannot be shutdown. Please shutdown manually.", L"Shutdown Error");
}

void zvShutdownSystem(unsigned flags, const zvMessageSink& sink) {
    zvShutdownSystem(flags, sink, plat::EndSession);
}
