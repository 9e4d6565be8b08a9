// What Windows reads from the programs' files without running them: the subsystem (the .exe opens
// no console when double-clicked; cmd waits for the .com), the manifest's version, which is the
// file version and the project's, and the version resource, which names the file and carries a
// copyright line.
#include <gmock/gmock.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path BuildFolder() {
    // Room for the longest path Windows can give, 32767 characters and the terminator. The buffer
    // starts out zeroed, so the path can be read back as a terminated string.
    std::vector<wchar_t> exe(32768);
    ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    return fs::path(exe.data()).parent_path().parent_path().parent_path();
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The version in the manifest's own assembly identity, the first element that carries one.
std::string ManifestVersion(const fs::path& program) {
    // Mapped as data: no code of the program runs and its imports are not resolved.
    const HMODULE module =
        ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) return "(cannot load)";
    std::string manifest;
    if (const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        const HGLOBAL loaded = ::LoadResource(module, found);
        // Copied out before FreeLibrary, because the resource's bytes are part of the mapped
        // module and go away with it.
        manifest.assign(static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(module, found));
    }
    ::FreeLibrary(module);
    std::smatch match;
    // [^>]* keeps the search inside one tag, and the white space before "version" keeps a longer
    // attribute name that merely ends in it from matching.
    const std::regex identity(R"re(<assemblyIdentity[^>]*\sversion="([^"]*)")re");
    return std::regex_search(manifest, match, identity) ? match[1].str() : "(none)";
}

struct VersionResource {
    std::string fileVersion;  // from the fixed part: "1.1.0.0"
    std::wstring originalFilename;
    std::wstring copyright;
};

// A program without a readable version resource gives three empty strings, which then fail the
// comparisons in the test.
VersionResource ReadVersionResource(const fs::path& program) {
    VersionResource result;
    DWORD ignored = 0;
    std::vector<char> data(::GetFileVersionInfoSizeW(program.c_str(), &ignored));
    if (data.empty() || !::GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(data.size()), data.data()))
        return result;
    void* value = nullptr;
    UINT size = 0;
    // VerQueryValueW hands back a pointer into `data`, so there is nothing to free, but `data` has
    // to outlive each use of `value`.
    if (::VerQueryValueW(data.data(), L"\\", &value, &size) && size >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        result.fileVersion = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                             std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                             std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                             std::to_string(LOWORD(fixed->dwFileVersionLS));
    }
    // Looks in one string table only; strings stored under another key read as empty. The wide
    // string is built up to the first null, so a terminator counted in `size` does not get into
    // it.
    const auto text = [&](const wchar_t* name) {
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        return ::VerQueryValueW(data.data(), key.c_str(), &value, &size) && size > 0
                   ? std::wstring(static_cast<const wchar_t*>(value))
                   : std::wstring();
    };
    result.originalFilename = text(L"OriginalFilename");
    result.copyright = text(L"LegalCopyright");
    return result;
}

// The subsystem field of the program's PE header; 0 when the file is no PE image.
unsigned Subsystem(const fs::path& program) {
    std::ifstream in(program, std::ios::binary);
    // A file that cannot be opened leaves this empty, and the size check below then answers 0.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < sizeof(IMAGE_DOS_HEADER)) return 0;
    IMAGE_DOS_HEADER dos;
    // Copied into a struct of its own, as the bytes of a string need not be aligned for the
    // header's fields.
    std::memcpy(&dos, bytes.data(), sizeof dos);
    const auto at = static_cast<std::size_t>(dos.e_lfanew);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || bytes.size() < at + sizeof(IMAGE_NT_HEADERS64)) return 0;
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, bytes.data() + at, sizeof nt);
    // The subsystem lies at the same offset in the 32-bit and the 64-bit optional header, so the
    // 64-bit layout serves for reading it.
    return nt.Signature == IMAGE_NT_SIGNATURE ? nt.OptionalHeader.Subsystem : 0;
}

TEST(ProgramResources, TheWindowedProgramOpensNoConsoleAndTheCompanionIsAConsoleProgram) {
    EXPECT_EQ(Subsystem(BuildFolder() / L"ota-downloader.exe"), IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_EQ(Subsystem(BuildFolder() / L"ota-downloader.com"), IMAGE_SUBSYSTEM_WINDOWS_CUI);
}

TEST(ProgramResources, TheManifestVersionIsTheFileVersionAndACopyrightLineIsThere) {
    for (const wchar_t* name : {L"ota-downloader.exe", L"ota-downloader.com"}) {
        const fs::path program = BuildFolder() / name;
        SCOPED_TRACE(program.string());
        const VersionResource version = ReadVersionResource(program);
        EXPECT_EQ(version.fileVersion, OTA_VERSION ".0");
        EXPECT_EQ(ManifestVersion(program), version.fileVersion);
        EXPECT_EQ(version.originalFilename, name);
        EXPECT_THAT(Narrow(version.copyright), ::testing::StartsWith("Copyright "));
    }
}

}  // namespace
