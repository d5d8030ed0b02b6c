# The one place the Windows build's versions are pinned. Its libraries are built from Debian 12's main
# archive sources (apt-get source), so they follow its point releases, not its security archive.
# shellcheck disable=SC2034
# In build order: libtiff links the two codecs before it.
pellucine_windows_sources=(
    "libdeflate=1.14-1"
    "libzstd=1.5.4+dfsg2-5"
    "tiff=4.5.0-6+deb12u4"
    "lcms2=2.14-2+deb12u1"
    "googletest=1.12.1-0.2"
)
# Qt for mingw, prebuilt from Debian's qt6-base (scripts/windows/build-qt.sh makes it again).
pellucine_windows_qt_version="6.4.2"
pellucine_windows_qt_source="qt6-base=6.4.2+dfsg-10"
pellucine_windows_qt_sha256="0e35f8bd660b03b8dd88d66fc7706130d414e3b0aac8942b6391074eef9b3c7a"
