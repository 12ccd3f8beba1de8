# The clang release that builds and runs the fuzz targets. Its compiler and
# its runtime package (libFuzzer and the sanitizers) must come from the same
# release, so both are named from this one number (sourced by scripts/deps.sh
# and scripts/ci/fuzz.sh).
PHASECURL_CLANG_VERSION=14
