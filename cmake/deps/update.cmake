# The updater scripts travel inside lumora_core as Qt resources:
#   :/lumora/updater/apply_update.ps1  (Windows, run by Windows PowerShell)
#   :/lumora/updater/apply_update.sh   (elsewhere, run by /bin/sh)
# For a static library Qt builds them into an object library that every consumer links, and
# UpdateInstaller registers them explicitly as well.
qt_add_resources(lumora_core "updater"
    PREFIX "/lumora/updater"
    BASE "${PROJECT_SOURCE_DIR}/assets/updater"
    FILES
        "${PROJECT_SOURCE_DIR}/assets/updater/apply_update.ps1"
        "${PROJECT_SOURCE_DIR}/assets/updater/apply_update.sh")
