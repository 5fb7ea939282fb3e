// The program's own gnutls_perror: why a TLS handshake of the feedback mail
// failed reaches our log (category network, error level) instead of
// standard error.
//
// Why it is here: libetpan says why a handshake failed only by calling the
// TLS library's gnutls_perror(), which writes "GnuTLS error: …" to standard
// error, where a person never looks and a log never sees it. Nothing of ours
// calls this function: it works by taking the library's place. The dynamic
// linker looks a symbol up in the program before the shared libraries it
// loads, so libetpan's call (through its procedure linkage table) lands here
// as long as
//   - the TLS library is linked as a shared library (linked statically, its
//     own definition would be bound inside it and this one never called),
//   - the program exports this symbol: default visibility, and the link
//     option --export-dynamic-symbol=gnutls_perror (src/support/CMakeLists.txt),
//     which puts it in the program's dynamic symbol table even in a build
//     that would hide it, and
//   - the linker keeps it: nothing references it, so it is compiled into
//     an object library of its own whose object goes onto the link line of
//     every program that links the support library, rather than into that
//     static library, of which the linker takes only the members it needs;
//     `used` keeps the compiler from dropping it.
// tests/support/SmtpClientTest.cpp (TheTlsLibrarysLinesGoToTheLog) and
// tests/scenarios/feedback_mail_faults.py check it in the test program and
// in the tuckaway program; docs/feedback.md says the same.
//
// Any thread (libetpan calls it on the thread of the send).

#include <gnutls/gnutls.h>

#include <string>

#include "model/Logger.h"

extern "C" __attribute__((used, visibility("default"))) void gnutls_perror(int error) {
    TKLOG_AT(tuckaway::LogCategory::network, tuckaway::LogType::error, "gnutls_perror",
             std::string("GnuTLS error: ") + gnutls_strerror(error));
}
