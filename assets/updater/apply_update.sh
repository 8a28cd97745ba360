#!/bin/sh
# Lumora updater for Linux and other POSIX systems.
#
#   sh apply_update.sh -PackagePath FILE -TargetDirectory DIR -ApplicationPath FILE \
#       -ExpectedSha256 HEX -ReleaseVersion X.Y.Z -ParentProcessId PID \
#       -LogoPath FILE -ReadySignalPath FILE
#
# The same named parameters as apply_update.ps1 on Windows, each followed by its value. The
# package is a zip whose root holds the complete contents of TargetDirectory. Needs `unzip`
# (Info-ZIP) and `sha256sum`.
#
# 1. Checks the parameters, the tools and the package (SHA-256, entry names). When it cannot go
#    on it exits non-zero with the reason on stderr; the application shows it and stays open.
# 2. Creates ReadySignalPath; the application then ends itself. From here on output goes to
#    apply_update.log beside the signal, because nobody reads our stderr any more.
# 3. Waits for ParentProcessId to end, verifies the package again, unpacks it into a staging
#    folder next to TargetDirectory, swaps it in keeping the old folder as a backup, puts the
#    backup back if anything fails, and starts ApplicationPath (the new one, or the old one after
#    a failure).
#
# There is no window: progress is printed. LogoPath is accepted for the Windows script's sake.

set -u
# Our reader goes away when the application ends; writing must not kill us then.
trap '' PIPE HUP

fail() {
    printf '%s\n' "$*" >&2
    exit 1
}

say() {
    printf '%s\n' "$*"
}

PackagePath=
TargetDirectory=
ApplicationPath=
ExpectedSha256=
ReleaseVersion=
ParentProcessId=
LogoPath=
ReadySignalPath=

while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || fail "Güncelleyici parametresi eksik: $1"
    case "$1" in
        -PackagePath) PackagePath=$2 ;;
        -TargetDirectory) TargetDirectory=$2 ;;
        -ApplicationPath) ApplicationPath=$2 ;;
        -ExpectedSha256) ExpectedSha256=$2 ;;
        -ReleaseVersion) ReleaseVersion=$2 ;;
        -ParentProcessId) ParentProcessId=$2 ;;
        -LogoPath) LogoPath=$2 ;;
        -ReadySignalPath) ReadySignalPath=$2 ;;
        *) fail "Bilinmeyen güncelleyici parametresi: $1" ;;
    esac
    shift 2
done

for name in PackagePath TargetDirectory ApplicationPath ExpectedSha256 ReleaseVersion ParentProcessId ReadySignalPath; do
    eval "value=\${$name}"
    [ -n "$value" ] || fail "Güncelleyici parametresi eksik: -$name"
done

case "$ParentProcessId" in
    *[!0-9]*) fail "Geçersiz süreç numarası: $ParentProcessId" ;;
esac
case "$ExpectedSha256" in
    *[!0-9a-f]*) fail "Geçersiz paket özeti." ;;
esac
[ ${#ExpectedSha256} -eq 64 ] || fail "Geçersiz paket özeti."

# Absolute paths only: the folder swap below must not depend on where we were started.
for path in "$PackagePath" "$TargetDirectory" "$ApplicationPath" "$ReadySignalPath"; do
    case "$path" in
        /*) ;;
        *) fail "Göreli yol kabul edilmez: $path" ;;
    esac
done
TargetDirectory=${TargetDirectory%/}
case "$ApplicationPath" in
    "$TargetDirectory"/*) ;;
    *) fail "Uygulama dosyası uygulama klasörünün içinde değil." ;;
esac

command -v unzip >/dev/null 2>&1 || fail "Güncelleme için gereken unzip aracı bulunamadı."
command -v sha256sum >/dev/null 2>&1 || fail "Güncelleme için gereken sha256sum aracı bulunamadı."

[ -f "$PackagePath" ] && [ -r "$PackagePath" ] || fail "Güncelleme paketi bulunamadı."
[ -d "$TargetDirectory" ] || fail "Uygulama klasörü bulunamadı."
Parent=$(dirname "$TargetDirectory")
Base=$(basename "$TargetDirectory")
[ -w "$Parent" ] || fail "Uygulama klasörünün bulunduğu klasöre yazılamıyor."

package_matches() {
    actual=$(sha256sum -b "$PackagePath" 2>/dev/null | cut -d ' ' -f 1) || return 1
    [ "$actual" = "$ExpectedSha256" ]
}

# Every entry must stay inside the folder it is unpacked into: no absolute paths, no "..", no
# backslashes (which could hide either), no drive letters and no links.
package_entries_safe() {
    names=$(unzip -Z1 "$PackagePath" 2>/dev/null) || return 1
    [ -n "$names" ] || return 1
    unsafe=$(printf '%s\n' "$names" | while IFS= read -r name; do
        case "$name" in
            /* | *\\* | [A-Za-z]:* | .. | ../* | */.. | */../*) printf '%s\n' "$name" ;;
        esac
    done)
    [ -z "$unsafe" ] || return 1
    if unzip -Z "$PackagePath" 2>/dev/null | grep -q '^l'; then
        return 1
    fi
    return 0
}

package_matches || fail "Güncelleme paketi doğrulanamadı."
package_entries_safe || fail "Güncelleme paketi güvenli değil."

say "Lumora $ReleaseVersion kuruluyor…"

# A failed redirection of a special built-in would end the shell, hence the subshells.
( : >"$ReadySignalPath" ) 2>/dev/null || fail "Hazır sinyali yazılamadı: $ReadySignalPath"

Log="$(dirname "$ReadySignalPath")/apply_update.log"
exec </dev/null
if ( : >"$Log" ) 2>/dev/null; then
    exec >"$Log" 2>&1
else
    exec >/dev/null 2>&1
fi

say "$(date '+%Y-%m-%d %H:%M:%S') Lumora $ReleaseVersion kuruluyor."

parent_alive() {
    if [ -r "/proc/$ParentProcessId/stat" ]; then
        # A zombie has ended even though its id is still taken.
        state=$(sed -n 's/.*) \(.\) .*/\1/p' "/proc/$ParentProcessId/stat" 2>/dev/null)
        [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
        return
    fi
    kill -0 "$ParentProcessId" 2>/dev/null
}

# Up to two minutes for the application to close.
tries=0
while parent_alive; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ]; then
        say "Uygulama kapanmadı; güncelleme yapılmadı."
        exit 1
    fi
    sleep 0.2
done
say "Uygulama kapandı."

start_application() {
    say "Başlatılıyor: $ApplicationPath"
    cd "$TargetDirectory" 2>/dev/null || cd /
    if command -v setsid >/dev/null 2>&1; then
        setsid "$ApplicationPath" </dev/null >/dev/null 2>&1 &
    else
        nohup "$ApplicationPath" </dev/null >/dev/null 2>&1 &
    fi
}

Staging="$Parent/.$Base.update-$$"
Backup="$Parent/.$Base.backup-$$"

give_up() {
    say "Güncelleme yapılamadı: $*"
    rm -rf "$Staging"
    start_application
    exit 1
}

# The package may have changed while we waited.
package_matches || give_up "paket doğrulanamadı"
package_entries_safe || give_up "paket güvenli değil"

rm -rf "$Staging"
mkdir "$Staging" || give_up "geçici klasör oluşturulamadı"
say "Paket açılıyor…"
unzip -qq -o "$PackagePath" -d "$Staging" || give_up "paket açılamadı"
if [ -n "$(find "$Staging" -type l 2>/dev/null)" ]; then
    give_up "pakette bağlantı var"
fi
Relative=${ApplicationPath#"$TargetDirectory"/}
[ -f "$Staging/$Relative" ] || give_up "pakette uygulama dosyası yok"

say "Dosyalar değiştiriliyor…"
rm -rf "$Backup"
mv "$TargetDirectory" "$Backup" || give_up "eski sürüm yedeklenemedi"
if ! mv "$Staging" "$TargetDirectory" || [ ! -x "$ApplicationPath" ]; then
    say "Yeni sürüm yerleştirilemedi; eski sürüm geri alınıyor."
    if [ -e "$TargetDirectory" ]; then
        rm -rf "$TargetDirectory"
    fi
    mv "$Backup" "$TargetDirectory" || say "Eski sürüm geri alınamadı: $Backup"
    give_up "yeni sürüm yerleştirilemedi"
fi

rm -rf "$Backup"
say "Lumora $ReleaseVersion kuruldu."
start_application
exit 0
