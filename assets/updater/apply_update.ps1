# Lumora updater for Windows. The application starts it with
#
#   powershell.exe -NoLogo -NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -STA
#       -File apply_update.ps1 -PackagePath <zip> -TargetDirectory <application folder>
#       -ApplicationPath <exe> -ExpectedSha256 <hex> -ReleaseVersion <x.y.z>
#       -ParentProcessId <pid> -LogoPath <png> -ReadySignalPath <file>
#
# The package is a zip whose root holds the complete contents of TargetDirectory.
#
# 1. Checks the parameters and the package (SHA-256, entry names). When it cannot go on it exits
#    with code 1 and the reason on stderr; the application shows it and stays open.
# 2. Shows its window, then creates ReadySignalPath; the application then ends itself. Nobody
#    reads stderr after this point, so later failures are shown in the window.
# 3. Waits for ParentProcessId to end, verifies the package again, unpacks it into a staging
#    folder next to TargetDirectory, swaps it in keeping the old folder as a backup, puts the
#    backup back if anything fails, and starts ApplicationPath (the new one, or the old one after
#    a failure).

param(
    [string]$PackagePath = '',
    [string]$TargetDirectory = '',
    [string]$ApplicationPath = '',
    [string]$ExpectedSha256 = '',
    [string]$ReleaseVersion = '',
    [int]$ParentProcessId = 0,
    [string]$LogoPath = '',
    [string]$ReadySignalPath = ''
)

# The application reads our stderr as UTF-8, but the console's code page (437, 857, ...) would
# turn "doğrulanamadı" into question marks. So, before anything can be written: UTF-8 without a
# byte-order mark for the console, and a UTF-8 writer on stderr itself, which holds even where
# the console's code page cannot be changed.
$Utf8 = New-Object System.Text.UTF8Encoding -ArgumentList $false
try { [Console]::OutputEncoding = $Utf8 } catch { }
$StdErr = New-Object System.IO.StreamWriter -ArgumentList ([Console]::OpenStandardError()), $Utf8
$StdErr.AutoFlush = $true
[Console]::SetError($StdErr)

Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

function Stop-BeforeStart([string]$Reason) {
    [Console]::Error.WriteLine($Reason)
    exit 1
}

function Test-PackageHash {
    $actual = (Get-FileHash -LiteralPath $PackagePath -Algorithm SHA256).Hash.ToLowerInvariant()
    return $actual -ceq $ExpectedSha256
}

# Every entry must stay inside the folder it is unpacked into.
function Test-EntryName([string]$Name) {
    if ($Name.Length -eq 0) { return $false }
    if ([System.IO.Path]::IsPathRooted($Name) -or $Name.Contains(':')) { return $false }
    foreach ($part in $Name.Split([char[]]@('/', '\'))) {
        if ($part -eq '..') { return $false }
    }
    return $true
}

function Test-PackageEntries {
    $zip = [System.IO.Compression.ZipFile]::OpenRead($PackagePath)
    try {
        foreach ($entry in $zip.Entries) {
            if (-not (Test-EntryName $entry.FullName)) { return $false }
        }
        return $true
    } finally {
        $zip.Dispose()
    }
}

try {
    Add-Type -AssemblyName System.IO.Compression, System.IO.Compression.FileSystem
    Add-Type -AssemblyName System.Windows.Forms, System.Drawing

    foreach ($name in 'PackagePath', 'TargetDirectory', 'ApplicationPath', 'ExpectedSha256', 'ReleaseVersion', 'ReadySignalPath') {
        if ((Get-Variable -Name $name -ValueOnly).Length -eq 0) { Stop-BeforeStart "Güncelleyici parametresi eksik: -$name" }
    }
    if ($ParentProcessId -le 0) { Stop-BeforeStart 'Geçersiz süreç numarası.' }
    if ($ExpectedSha256 -cnotmatch '^[0-9a-f]{64}$') { Stop-BeforeStart 'Geçersiz paket özeti.' }

    $TargetDirectory = [System.IO.Path]::GetFullPath($TargetDirectory).TrimEnd('\')
    $ApplicationPath = [System.IO.Path]::GetFullPath($ApplicationPath)
    if (-not $ApplicationPath.StartsWith($TargetDirectory + '\', [StringComparison]::OrdinalIgnoreCase)) {
        Stop-BeforeStart 'Uygulama dosyası uygulama klasörünün içinde değil.'
    }
    if (-not (Test-Path -LiteralPath $PackagePath -PathType Leaf)) { Stop-BeforeStart 'Güncelleme paketi bulunamadı.' }
    if (-not (Test-Path -LiteralPath $TargetDirectory -PathType Container)) { Stop-BeforeStart 'Uygulama klasörü bulunamadı.' }
    if (-not (Test-PackageHash)) { Stop-BeforeStart 'Güncelleme paketi doğrulanamadı.' }
    if (-not (Test-PackageEntries)) { Stop-BeforeStart 'Güncelleme paketi güvenli değil.' }
} catch {
    Stop-BeforeStart ("Güncelleyici hazırlanamadı: " + $_.Exception.Message)
}

$Parent = Split-Path -LiteralPath $TargetDirectory -Parent
$Leaf = Split-Path -LiteralPath $TargetDirectory -Leaf
$Staging = Join-Path $Parent ('.' + $Leaf + '.update-' + $PID)
$Backup = Join-Path $Parent ('.' + $Leaf + '.backup-' + $PID)

try {
    $form = New-Object System.Windows.Forms.Form
    $form.Text = 'Lumora'
    $form.FormBorderStyle = 'FixedDialog'
    $form.ControlBox = $false
    $form.StartPosition = 'CenterScreen'
    $form.TopMost = $true
    $form.ClientSize = New-Object System.Drawing.Size(420, 200)
    $form.BackColor = [System.Drawing.Color]::White

    if ($LogoPath.Length -gt 0 -and (Test-Path -LiteralPath $LogoPath -PathType Leaf)) {
        $logo = New-Object System.Windows.Forms.PictureBox
        $logo.Image = [System.Drawing.Image]::FromFile($LogoPath)
        $logo.SizeMode = 'Zoom'
        $logo.SetBounds(160, 20, 100, 40)
        $form.Controls.Add($logo)
    }
    $label = New-Object System.Windows.Forms.Label
    $label.Text = "Lumora $ReleaseVersion kuruluyor…"
    $label.TextAlign = 'MiddleCenter'
    $label.SetBounds(20, 80, 380, 40)
    $form.Controls.Add($label)
    $bar = New-Object System.Windows.Forms.ProgressBar
    $bar.Style = 'Marquee'
    $bar.SetBounds(40, 140, 340, 12)
    $form.Controls.Add($bar)

    $form.Show()
    [System.Windows.Forms.Application]::DoEvents()
    New-Item -ItemType File -Force -Path $ReadySignalPath | Out-Null
} catch {
    Stop-BeforeStart ("Güncelleme ekranı açılamadı: " + $_.Exception.Message)
}

function Wait-Briefly([int]$Milliseconds) {
    $until = [DateTime]::UtcNow.AddMilliseconds($Milliseconds)
    while ([DateTime]::UtcNow -lt $until) {
        [System.Windows.Forms.Application]::DoEvents()
        Start-Sleep -Milliseconds 50
    }
}

function Set-Status([string]$Text) {
    $label.Text = $Text
    [System.Windows.Forms.Application]::DoEvents()
}

function Start-Application {
    if (Test-Path -LiteralPath $ApplicationPath -PathType Leaf) {
        Start-Process -FilePath $ApplicationPath -WorkingDirectory $TargetDirectory | Out-Null
    }
}

function Stop-WithMessage([string]$Text) {
    if (Test-Path -LiteralPath $Staging) { Remove-Item -LiteralPath $Staging -Recurse -Force -ErrorAction SilentlyContinue }
    $form.Hide()
    [System.Windows.Forms.MessageBox]::Show($Text, 'Lumora', 'OK', 'Warning') | Out-Null
    Start-Application
    exit 1
}

# Up to two minutes for the application to close.
$parentProcess = Get-Process -Id $ParentProcessId -ErrorAction SilentlyContinue
if ($null -ne $parentProcess) {
    $until = [DateTime]::UtcNow.AddMinutes(2)
    while (-not $parentProcess.HasExited) {
        if ([DateTime]::UtcNow -gt $until) {
            $form.Hide()
            [System.Windows.Forms.MessageBox]::Show('Lumora kapanmadığı için güncelleme yapılamadı.', 'Lumora', 'OK', 'Warning') | Out-Null
            exit 1
        }
        Wait-Briefly 100
    }
}

try {
    # The package may have changed while we waited.
    if (-not (Test-PackageHash)) { throw 'Güncelleme paketi doğrulanamadı.' }

    Set-Status 'Paket açılıyor…'
    if (Test-Path -LiteralPath $Staging) { Remove-Item -LiteralPath $Staging -Recurse -Force }
    New-Item -ItemType Directory -Path $Staging | Out-Null
    $root = [System.IO.Path]::GetFullPath($Staging).TrimEnd('\') + '\'
    $zip = [System.IO.Compression.ZipFile]::OpenRead($PackagePath)
    try {
        foreach ($entry in $zip.Entries) {
            if (-not (Test-EntryName $entry.FullName)) { throw 'Güncelleme paketi güvenli değil.' }
            $destination = [System.IO.Path]::GetFullPath((Join-Path $Staging $entry.FullName))
            if (-not $destination.StartsWith($root, [StringComparison]::OrdinalIgnoreCase)) { throw 'Güncelleme paketi güvenli değil.' }
            if ($entry.FullName.EndsWith('/') -or $entry.FullName.EndsWith('\')) {
                New-Item -ItemType Directory -Force -Path $destination | Out-Null
            } else {
                New-Item -ItemType Directory -Force -Path (Split-Path -LiteralPath $destination -Parent) | Out-Null
                [System.IO.Compression.ZipFileExtensions]::ExtractToFile($entry, $destination, $true)
            }
            [System.Windows.Forms.Application]::DoEvents()
        }
    } finally {
        $zip.Dispose()
    }
    $relative = $ApplicationPath.Substring($TargetDirectory.Length + 1)
    if (-not (Test-Path -LiteralPath (Join-Path $Staging $relative) -PathType Leaf)) { throw 'Pakette uygulama dosyası yok.' }
} catch {
    Stop-WithMessage ('Güncelleme kurulamadı: ' + $_.Exception.Message)
}

Set-Status 'Dosyalar değiştiriliyor…'
if (Test-Path -LiteralPath $Backup) { Remove-Item -LiteralPath $Backup -Recurse -Force -ErrorAction SilentlyContinue }
# Files of the closing application can stay locked for a moment.
$moved = $false
for ($try = 0; $try -lt 20 -and -not $moved; $try++) {
    try {
        Move-Item -LiteralPath $TargetDirectory -Destination $Backup
        $moved = $true
    } catch {
        Wait-Briefly 500
    }
}
if (-not $moved) { Stop-WithMessage 'Güncelleme kurulamadı: uygulama dosyaları kullanımda.' }

try {
    Move-Item -LiteralPath $Staging -Destination $TargetDirectory
    if (-not (Test-Path -LiteralPath $ApplicationPath -PathType Leaf)) { throw 'Pakette uygulama dosyası yok.' }
} catch {
    $reason = $_.Exception.Message
    if (Test-Path -LiteralPath $TargetDirectory) { Remove-Item -LiteralPath $TargetDirectory -Recurse -Force -ErrorAction SilentlyContinue }
    Move-Item -LiteralPath $Backup -Destination $TargetDirectory -ErrorAction SilentlyContinue
    Stop-WithMessage ('Güncelleme kurulamadı, önceki sürüm geri yüklendi: ' + $reason)
}

Remove-Item -LiteralPath $Backup -Recurse -Force -ErrorAction SilentlyContinue
Set-Status "Lumora $ReleaseVersion kuruldu."
Start-Application
$form.Close()
exit 0
