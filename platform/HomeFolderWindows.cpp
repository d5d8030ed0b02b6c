#include "platform/HomeFolder.h"

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdlib>
#include <memory>

namespace {

struct TaskMemoryFreer {
    void operator()(wchar_t* memory) const { ::CoTaskMemFree(memory); }
};

bool isUnsetOrEmpty(const wchar_t* variable) {
    // The length with its closing NUL, or 0 when it is unset; an empty value needs only the NUL.
    return ::GetEnvironmentVariableW(variable, nullptr, 0) <= 1;
}

} // namespace

void setHomeWhenUnset() {
    if (!isUnsetOrEmpty(L"USERPROFILE"))
        return;
    wchar_t* found = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &found);
    const std::unique_ptr<wchar_t, TaskMemoryFreer> profile(found);
    // Through the C runtime, which sets the system's copy too: Qt reads the runtime's.
    if (SUCCEEDED(result) && profile && *profile)
        ::_wputenv_s(L"USERPROFILE", profile.get());
}
