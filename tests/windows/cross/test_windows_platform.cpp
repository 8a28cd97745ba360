// The Windows backends against the real Win32 calls (under Wine on Linux): the Credential
// Manager token store and the registry auto-start entry. Plain C++ with a tiny table runner;
// prints one line per case and "N passed, N failed". Argument: "credentials", "startup" or none.
#include "core/platform/startup_backend.h"
#include "core/platform/windows_printers.h"
#include "core/storage/credential_store.h"

// windows.h first: the other Windows headers need its types.
#include <windows.h>

#include <wincred.h>
#include <winspool.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace lumora;
using namespace std::chrono;

namespace {

// Thrown by CHECK and caught by its own handler in main. It does not derive from std::exception,
// so the handler for that type would not see it.
struct Failure
{
    std::string where;
};

// The throw ends the case at its first failed check, so later lines, cleanup included, do not run;
// that is why many cases clear the stored values before they start. #cond puts the text of the
// condition into the message, and do/while (0) makes the macro a single statement that needs its
// semicolon.
#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            throw Failure{std::string(__FILE__ ":") + std::to_string(__LINE__) + ": " #cond};                          \
    } while (0)

// A case passes when run returns and fails when it throws. group is a plain pointer compared with
// the program's argument, so it must point to text that outlives the list, such as a literal; name
// is a std::string because some names are put together at run time.
struct Case
{
    const char *group;
    std::string name;
    std::function<void()> run;
};

// ---- credentials -------------------------------------------------------------------------

const wchar_t *target = L"Lumora.ApiToken";

credential::TokenStore makeStore()
{
    return credential::TokenStore(credential::makePlatformBackend());
}

// Calendar date plus time of day on the system clock's time line, without any local time zone. The
// last argument counts microseconds, so 10000 is 10 ms and is expected as ".010" in the stored
// text.
credential::Instant at(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0, int micros = 0)
{
    return sys_days(year{y} / month{mo} / day{d}) + hours(h) + minutes(mi) + seconds(s) + microseconds(micros);
}

// CredReadW's error code for the target, 0 when it is there.
DWORD credentialError()
{
    PCREDENTIALW c = nullptr;
    if (CredReadW(target, CRED_TYPE_GENERIC, 0, &c)) {
        // CredReadW allocates the record, and the caller has to release it with CredFree.
        CredFree(c);
        return 0;
    }
    // Must stay directly after the failed call, because another Win32 call may overwrite the
    // thread's last error.
    return GetLastError();
}

// Writes the text through the backend and not through the store, so a case can put down blobs that
// did not come from TokenStore::write, such as text that is not JSON.
void plant(const std::string &blob)
{
    const auto s = credential::makePlatformBackend()->write(blob);
    CHECK(s.kind == credential::Status::Ok);
}

void clearCredential()
{
    // The result is ignored because there may be nothing to delete. The check that follows is what
    // proves the credential is gone, whichever way the delete ended.
    CredDeleteW(target, CRED_TYPE_GENERIC, 0);
    CHECK(credentialError() == 1168);
}

std::vector<Case> credentialCases()
{
    std::vector<Case> cases;
    cases.push_back(
        {"credentials", "round trip of a non-ASCII token, credential record fields", [] {
             clearCredential();
             // The UTF-8 bytes are spelled as escapes, so the token does not depend on how the
             // compiler reads the source. Its characters take one, two and four bytes, which would
             // expose a conversion through a narrower character set.
             const std::string token = "t\xc4\x9f\xc3\xbc\xc5\x9f-\xf0\x9f\x94\x91-x"; // tğüş-🔑-x
             auto store = makeStore();
             store.write(token, at(2099, 5, 6, 7, 8, 9, 10000));

             // Read with the Win32 call and not through the store, so the stored format itself is
             // checked and not just that write and read agree with each other.
             PCREDENTIALW c = nullptr;
             CHECK(CredReadW(target, CRED_TYPE_GENERIC, 0, &c));
             // Built from pointer and size because the blob has no terminator to stop at, and
             // copied now because CredFree releases it together with the record.
             const std::string blob(reinterpret_cast<const char *>(c->CredentialBlob), c->CredentialBlobSize);
             // Collected in a bool first: the strings must be compared before CredFree, while a
             // CHECK that threw here would skip the release.
             const bool fields = c->Type == CRED_TYPE_GENERIC && c->Persist == CRED_PERSIST_LOCAL_MACHINE && c->UserName
                 && std::wcscmp(c->UserName, L"Lumora") == 0 && std::wcscmp(c->TargetName, target) == 0 && c->Flags == 0
                 && c->AttributeCount == 0 && (c->Comment == nullptr || *c->Comment == 0)
                 && (c->TargetAlias == nullptr || *c->TargetAlias == 0);
             CredFree(c);
             CHECK(fields);
             // Size in bytes (the token has 12 bytes in 8 characters), no terminating zero.
             CHECK(blob == "{\"token\":\"" + token + "\",\"expiresAt\":\"2099-05-06T07:08:09.010Z\"}");

             const auto read = store.read(credential::now());
             CHECK(read && *read == token);
             // Written again: replaced, not added.
             store.write("second", at(2099, 1, 1));
             CHECK(store.read(credential::now()) == std::optional<std::string>("second"));
         }});
    cases.push_back({"credentials", "nothing stored: 1168 on read and on delete", [] {
                         clearCredential();
                         auto store = makeStore();
                         CHECK(!store.read(credential::now()));
                         // The && reads GetLastError straight after the delete, and only when the
                         // delete has failed.
                         CHECK(!CredDeleteW(target, CRED_TYPE_GENERIC, 0) && GetLastError() == 1168);
                         store.remove(); // counts as done
                         const auto s = credential::makePlatformBackend()->remove();
                         // The backend reports the absent credential as NotFound, while the
                         // store's remove above returns normally for the same state.
                         CHECK(s.kind == credential::Status::NotFound);
                     }});
    cases.push_back({"credentials", "delete removes the credential", [] {
                         auto store = makeStore();
                         store.write("t", at(2099, 1, 1));
                         CHECK(credentialError() == 0);
                         store.remove();
                         CHECK(credentialError() == 1168);
                     }});

    // One fixed instant serves both as the expiry in the second blob and as the time given to
    // read, so the result does not depend on the machine's clock. The lambdas copy only the
    // pointer, which stays valid because it points to a literal.
    const char *now = "2030-06-01T12:00:00.000Z";
    // Each blob must give no token and also be removed from the Credential Manager by the read
    // itself.
    const struct
    {
        const char *name;
        std::string blob;
    } unusable[] = {
        {"expired blob deleted on read", R"({"token":"t","expiresAt":"2030-05-31T12:00:00.000Z"})"},
        {"expiry equal to now counts as expired", std::string(R"({"token":"t","expiresAt":")") + now + "\"}"},
        {"blob not JSON deleted on read", "t|2099-01-01"},
        {"empty token deleted on read", R"({"token":"","expiresAt":"2099-01-01T00:00:00.000Z"})"},
        {"token of another type deleted on read", R"({"token":1,"expiresAt":"2099-01-01T00:00:00.000Z"})"},
        {"expiry missing deleted on read", R"({"token":"t"})"},
        {"invalid UTF-8 deleted on read", "{\"token\":\"\xff\",\"expiresAt\":\"2099-01-01T00:00:00.000Z\"}"},
    };
    for (const auto &u : unusable) {
        // Copied because the array ends with this function, while the lambdas run later from main.
        const std::string blob = u.blob;
        cases.push_back({"credentials", u.name, [blob, now] {
                             plant(blob);
                             // Shows that the blob was really stored; without this, the 1168 below
                             // could also mean that nothing had ever been written.
                             CHECK(credentialError() == 0);
                             auto store = makeStore();
                             CHECK(!store.read(*credential::parseIso8601(now)));
                             CHECK(credentialError() == 1168);
                         }});
    }
    cases.push_back({"credentials", "one microsecond before expiry is still valid", [] {
                         // The expiry is 12:00:00.000001 and the read happens at 12:00:00 exactly.
                         // If the fraction were cut to milliseconds, both would be equal and the
                         // token would count as expired, as in the case above where expiry equals
                         // now.
                         plant(R"({"token":"t","expiresAt":"2030-06-01T12:00:00.000001Z"})");
                         auto store = makeStore();
                         CHECK(store.read(at(2030, 6, 1, 12)) == std::optional<std::string>("t"));
                         CHECK(credentialError() == 0);
                         clearCredential();
                     }});
    return cases;
}

// ---- auto-start ----------------------------------------------------------------------------

const wchar_t *runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Holds a mark under the same value name as the Run entry. As the rows below expect, it can switch
// the entry off while the Run value stays in place.
const wchar_t *approvalKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Results are ignored, since a missing value is already the wanted state. Only the value named
// Lumora goes; entries of other programs under these keys stay.
void clearValues()
{
    RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, L"Lumora");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, approvalKey, L"Lumora");
}

void setRun(const std::wstring &text)
{
    // The size is in bytes and includes the terminator: the 15 characters of "C:\lumora.exe" with
    // its quotes give (15 + 1) * 2 = 32. RegSetKeyValueW creates the key when it is missing, so no
    // case has to prepare it.
    CHECK(RegSetKeyValueW(HKEY_CURRENT_USER, runKey, L"Lumora", REG_SZ, text.c_str(),
                          DWORD((text.size() + 1) * sizeof(wchar_t)))
          == ERROR_SUCCESS);
}

// Takes the type and the raw bytes separately, so a case can also store a mark of the wrong type
// or length.
void setApproval(DWORD type, std::vector<BYTE> data)
{
    CHECK(RegSetKeyValueW(HKEY_CURRENT_USER, approvalKey, L"Lumora", type, data.data(), DWORD(data.size()))
          == ERROR_SUCCESS);
}

bool valueExists(const wchar_t *key)
{
    // Asks for neither data nor size, so just the lookup counts. RRF_RT_ANY accepts a value of
    // whatever type, and an error of any kind reads as absent.
    return RegGetValueW(HKEY_CURRENT_USER, key, L"Lumora", RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::vector<Case> startupCases()
{
    std::vector<Case> cases;
    struct Row
    {
        const char *name;
        std::function<void()> arrange;
        bool enabled;
    };
    const std::vector<BYTE> approvalTail(11, 0);
    // Builds a 12-byte mark: the given first byte, then eleven zeros, so binary(0x03) is 03
    // followed by 00 eleven times. In the rows below 0x02 and 0x06 go with enabled, 0x03 and 0x07
    // with disabled, so the lowest bit decides.
    const auto binary = [approvalTail](BYTE first) {
        std::vector<BYTE> v{first};
        v.insert(v.end(), approvalTail.begin(), approvalTail.end());
        return v;
    };
    const std::vector<Row> rows = {
        {"nothing stored reads disabled", [] {}, false},
        {"Run value without approval reads enabled", [] { setRun(L"\"C:\\lumora.exe\""); }, true},
        {"approval 0x02 reads enabled",
         [=] {
             setRun(L"\"C:\\lumora.exe\"");
             setApproval(REG_BINARY, binary(0x02));
         },
         true},
        {"approval 0x06 reads enabled",
         [=] {
             setRun(L"\"C:\\lumora.exe\"");
             setApproval(REG_BINARY, binary(0x06));
         },
         true},
        {"approval 0x03 reads disabled",
         [=] {
             setRun(L"\"C:\\lumora.exe\"");
             setApproval(REG_BINARY, binary(0x03));
         },
         false},
        {"approval 0x07 reads disabled",
         [=] {
             setRun(L"\"C:\\lumora.exe\"");
             setApproval(REG_BINARY, binary(0x07));
         },
         false},
        {"REG_SZ approval reads as no approval",
         [] {
             setRun(L"\"C:\\lumora.exe\"");
             // In memory this is 03 03 and then the terminator 00 00. The first byte would mean
             // disabled if the value's type were ignored, so the expected "enabled" proves that
             // the type is looked at.
             const std::wstring off = L"\x0303";
             setApproval(REG_SZ,
                         std::vector<BYTE>(reinterpret_cast<const BYTE *>(off.c_str()),
                                           reinterpret_cast<const BYTE *>(off.c_str() + off.size() + 1)));
         },
         true},
        {"approval longer than 64 bytes reads as no approval",
         [] {
             setRun(L"\"C:\\lumora.exe\"");
             std::vector<BYTE> longer(100, 0);
             // The same mark that disables in a 12-byte value; here the length of 100 must make it
             // count for nothing.
             longer[0] = 0x03;
             setApproval(REG_BINARY, longer);
         },
         true},
        {"approval without Run value reads disabled", [=] { setApproval(REG_BINARY, binary(0x02)); }, false},
        {"Run value of another type reads disabled",
         [] {
             const DWORD one = 1;
             CHECK(RegSetKeyValueW(HKEY_CURRENT_USER, runKey, L"Lumora", REG_DWORD, &one, sizeof one) == ERROR_SUCCESS);
         },
         false},
    };
    for (const Row &row : rows) {
        // The row is captured by copy because the vector is gone when main runs the case. Values
        // are cleared before arranging, so leftovers of an earlier case cannot change the result.
        cases.push_back({"startup", row.name, [row] {
                             clearValues();
                             row.arrange();
                             CHECK(startup::registryIsEnabled() == row.enabled);
                             clearValues();
                         }});
    }

    cases.push_back({"startup", "enabling writes the path in double quotes and clears the approval mark", [=] {
                         clearValues();
                         // Starts from another path and a disabling mark, so enabling has to
                         // replace the first and remove the second for the checks to hold.
                         setRun(L"\"C:\\old.exe\"");
                         setApproval(REG_BINARY, binary(0x03));
                         CHECK(!startup::registryIsEnabled());
                         startup::registrySetEnabled(true, L"C:\\Lumora\\lumora.exe");
                         CHECK(!valueExists(approvalKey));
                         wchar_t data[128] = {};
                         // In bytes, both ways: the buffer's capacity going in, the length of the
                         // data coming out. For the path below that is 22 characters with quotes,
                         // plus the terminator, times 2 = 46.
                         DWORD size = sizeof data;
                         DWORD type = 0;
                         CHECK(RegGetValueW(HKEY_CURRENT_USER, runKey, L"Lumora", RRF_RT_ANY, &type, data, &size)
                               == ERROR_SUCCESS);
                         const std::wstring expected = L"\"C:\\Lumora\\lumora.exe\"";
                         CHECK(type == REG_SZ);
                         CHECK(std::wstring(data) == expected);
                         CHECK(size == (expected.size() + 1) * sizeof(wchar_t));
                         CHECK(startup::registryIsEnabled());
                     }});
    cases.push_back({"startup", "enabling keeps non-ASCII paths and spaces", [] {
                         clearValues();
                         // A hex escape runs on until a character that is not a hex digit; here
                         // the backslash after each one ends it.
                         const std::wstring path = L"C:\\Program Files\\Lumora Terzi \x015E\x0130\\lumora.exe";
                         startup::registrySetEnabled(true, path);
                         wchar_t data[256] = {};
                         DWORD size = sizeof data;
                         CHECK(RegGetValueW(HKEY_CURRENT_USER, runKey, L"Lumora", RRF_RT_REG_SZ, nullptr, data, &size)
                               == ERROR_SUCCESS);
                         CHECK(std::wstring(data) == L"\"" + path + L"\"");
                         clearValues();
                     }});
    cases.push_back({"startup", "disabling removes both values", [=] {
                         clearValues();
                         setRun(L"\"C:\\lumora.exe\"");
                         setApproval(REG_BINARY, binary(0x02));
                         startup::registrySetEnabled(false, L"C:\\lumora.exe");
                         CHECK(!valueExists(runKey));
                         CHECK(!valueExists(approvalKey));
                         CHECK(!startup::registryIsEnabled());
                     }});
    cases.push_back({"startup", "disabling when nothing exists succeeds", [] {
                         clearValues();
                         // Removes the key itself, so disabling meets a missing key and not just a
                         // missing value. The result is ignored because the key may not exist.
                         RegDeleteKeyW(HKEY_CURRENT_USER, approvalKey); // not even the key
                         // Returning at all is the main point here: an exception would reach main
                         // and count as a failure.
                         startup::registrySetEnabled(false, L"C:\\lumora.exe");
                         CHECK(!startup::registryIsEnabled());
                     }});
    cases.push_back({"startup", "error texts carry the code", [] {
                         // Compares the whole text, so a change of wording fails here just as a
                         // missing code does.
                         CHECK(std::string(startup::writeFailed(5)) == "Windows açılış kaydı yazılamadı (5).");
                         CHECK(std::string(startup::removeFailed(1018)) == "Windows açılış kaydı silinemedi (1018).");
                     }});
    return cases;
}

// ---- printers ------------------------------------------------------------------------------

std::vector<Case> printerCases()
{
    std::vector<Case> cases;
    // The result depends on the machine's printers. An empty list passes, because the loop then
    // checks nothing and zero defaults are allowed.
    cases.push_back({"printers", "the spooler's list: named printers, one default at most", [] {
                         const std::vector<winprint::PrinterEntry> list = winprint::listPrinters();
                         int defaults = 0;
                         for (const winprint::PrinterEntry &p : list) {
                             CHECK(!p.name.empty());
                             defaults += p.isDefault;
                         }
                         CHECK(defaults <= 1);
                     }});
    // Status and attributes are separate sets of bits, and either can make a printer unavailable.
    // Busy and printing together must still count as available.
    struct Row
    {
        const char *name;
        unsigned long status;
        unsigned long attributes;
        bool available;
    };
    for (const Row &r : std::vector<Row>{
             {"ready", 0, 0, true},
             {"busy printing", PRINTER_STATUS_BUSY | PRINTER_STATUS_PRINTING, 0, true},
             {"offline", PRINTER_STATUS_OFFLINE, 0, false},
             {"paused", PRINTER_STATUS_PAUSED, 0, false},
             {"in error", PRINTER_STATUS_ERROR, 0, false},
             {"out of paper", PRINTER_STATUS_PAPER_OUT, 0, false},
             {"set to work offline", 0, PRINTER_ATTRIBUTE_WORK_OFFLINE, false},
         }) {
        cases.push_back({"printers", std::string("availability: ") + r.name,
                         [r] { CHECK(winprint::isAvailable(r.status, r.attributes) == r.available); }});
    }
    return cases;
}

} // namespace

int main(int argc, char **argv)
{
    // Empty means that every group runs. The text is compared with each case's group, so
    // "printers" works as a filter too.
    const std::string only = argc > 1 ? argv[1] : "";
    std::vector<Case> cases = credentialCases();
    for (auto &c : startupCases())
        cases.push_back(std::move(c));
    for (auto &c : printerCases())
        cases.push_back(std::move(c));

    int passed = 0;
    int failed = 0;
    for (const Case &c : cases) {
        if (!only.empty() && only != c.group)
            continue;
        try {
            c.run();
            ++passed;
            std::printf("PASS   : %s: %s\n", c.group, c.name.c_str());
        } catch (const Failure &f) {
            ++failed;
            std::printf("FAIL!  : %s: %s\n         %s\n", c.group, c.name.c_str(), f.where.c_str());
        } catch (const std::exception &e) {
            ++failed;
            std::printf("FAIL!  : %s: %s\n         threw: %s\n", c.group, c.name.c_str(), e.what());
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    // Also 1 when no case ran: a mistyped group name prints "0 passed, 0 failed" and must not look
    // like success.
    return failed == 0 && passed > 0 ? 0 : 1;
}
