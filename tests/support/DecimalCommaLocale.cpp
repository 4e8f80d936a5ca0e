/*
 * Compiles a German locale into a temporary folder, points LOCPATH at it and switches the process
 * to it; the destructor puts both back. A failed switch, or a 3.5 not written as 3,5, is reported
 * through problem_.
 */
#include "tests/support/DecimalCommaLocale.h"

#include "tests/support/RunProgram.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace corvina::testing {

DecimalCommaLocale::DecimalCommaLocale() {
    // A null argument only queries. The name is copied at once because a later setlocale call may
    // overwrite the returned buffer.
    oldLocale_ = std::setlocale(LC_ALL, nullptr);
    if (const char* path = std::getenv("LOCPATH")) oldPath_ = path;
    // -c: localedef warns of details of the German data that do not matter here.
    const ProgramResult made =
        RunProgram(CORVINA_LOCALEDEF, {"-c", "-i", "de_DE", "-f", "UTF-8", folder_ / "de_DE.UTF-8"});
    ::setenv("LOCPATH", folder_.path().c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        problem_ = "localedef could not make de_DE.UTF-8 (is the locales package installed?): " + made.err;
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 3.5);
    if (std::string(text) != "3,5") problem_ = std::string("de_DE.UTF-8 writes 3.5 as ") + text;
}

DecimalCommaLocale::~DecimalCommaLocale() {
    std::setlocale(LC_ALL, oldLocale_.c_str());
    if (oldPath_)
        ::setenv("LOCPATH", oldPath_->c_str(), 1);
    else
        ::unsetenv("LOCPATH");
}

}  // namespace corvina::testing
