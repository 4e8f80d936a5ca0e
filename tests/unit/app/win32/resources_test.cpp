// The resources of the Windows programs as Windows reads them: the version
// resource that Properties and Task Manager show, the icon with its large
// picture, and the manifest. The programs' paths come on the command line
// (after GoogleTest's own options): corvina.exe, then corvina-send.exe.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::wstring> g_programs;

struct Expected {
    const wchar_t* file;
    const wchar_t* description;
};

std::wstring Wide(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

// A string of the version resource's U.S. English, Unicode block.
std::wstring VersionString(const std::vector<unsigned char>& info, const wchar_t* name) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || !value || length == 0) return L"(none)";
    return std::wstring(static_cast<const wchar_t*>(value));
}

class ProgramResources : public ::testing::TestWithParam<Expected> {
protected:
    std::wstring Path() const {
        for (const std::wstring& path : g_programs)
            if (path.size() >= std::wcslen(GetParam().file) &&
                _wcsicmp(path.c_str() + path.size() - std::wcslen(GetParam().file), GetParam().file) == 0)
                return path;
        return {};
    }
};

TEST_P(ProgramResources, VersionResourceNamesTheProgramAndTheProjectsVersion) {
    const std::wstring path = Path();
    ASSERT_FALSE(path.empty()) << "no path given for " << std::string(GetParam().file, GetParam().file + wcslen(GetParam().file));
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<unsigned char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    const std::wstring version = Wide(CORVINA_VERSION);
    EXPECT_EQ(VersionString(info, L"FileDescription"), GetParam().description);
    EXPECT_EQ(VersionString(info, L"ProductName"), L"Corvina");
    EXPECT_EQ(VersionString(info, L"FileVersion"), version);
    EXPECT_EQ(VersionString(info, L"ProductVersion"), version);
    EXPECT_EQ(VersionString(info, L"OriginalFilename"), GetParam().file);
    EXPECT_NE(VersionString(info, L"LegalCopyright").find(L"Copyright"), std::wstring::npos);

    // The numbers that Windows compares, as the product's version.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const std::wstring numbers = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, version);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
}

TEST_P(ProgramResources, HasTheIconWithA256PixelPictureAndAManifest) {
    const std::wstring path = Path();
    ASSERT_FALSE(path.empty());
    const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    constexpr int kManifest = 24, kIconGroup = 14;  // RT_MANIFEST, RT_GROUP_ICON
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(kManifest)), nullptr) << "no manifest";
    // The program's icon, the first group: Explorer shows it.
    const HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(111), MAKEINTRESOURCEW(kIconGroup));
    ASSERT_NE(group, nullptr) << "no program icon";
    const auto* directory = static_cast<const unsigned char*>(LockResource(LoadResource(module, group)));
    ASSERT_NE(directory, nullptr);
    // A group: reserved, type, count, then 14 bytes a picture, whose first
    // byte is its width (0 for 256).
    const int count = directory[4] | (directory[5] << 8);
    bool large = false;
    for (int i = 0; i < count; ++i) large = large || directory[6 + 14 * i] == 0;
    EXPECT_TRUE(large) << "no 256-pixel picture among " << count;
    FreeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramResources,
                         ::testing::Values(Expected{L"corvina.exe", L"Corvina: remote control of a Sony hi-fi"},
                                           Expected{L"corvina-send.exe",
                                                    L"Corvina: infrared codes from the command line"}));

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) g_programs.push_back(Wide(argv[i]));
    return RUN_ALL_TESTS();
}
