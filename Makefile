# Thin wrapper over CMake. Every target first installs what is missing.
BUILD := build
JOBS  ?= $(shell nproc)
# The makes CMake's build runs below this one say what they build, not which folder they enter.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build test test-linux test-windows windows windows-configure windows-package windows-bench test-sanitize fuzz bench run screenshot package check-package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The Linux tests, then the Windows build's tests under Wine.
test: test-linux test-windows

test-linux: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Windows program, cross-compiled with MinGW-w64: $(WINDOWS_BUILD)/ota-downloader.exe.
WINDOWS_BUILD := build-windows

windows-configure: deps
	@cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CROSSCOMPILING_EMULATOR=$(CURDIR)/scripts/wine-run >/dev/null

windows: windows-configure
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target ota-downloader

# The per-user installer and the portable zip, from the same programs:
# $(WINDOWS_BUILD)/package/ota-downloader-<version>-setup.exe and -portable.zip.
windows-package: windows-configure
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target windows_package
	@ls $(WINDOWS_BUILD)/package/*.exe $(WINDOWS_BUILD)/package/*.zip

# Every Windows test program, run by ctest under Wine on a private X display (scripts/windows-test).
test-windows: windows-configure
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@WINDOWS_BUILD=$(WINDOWS_BUILD) JOBS=$(JOBS) scripts/windows-test

# The tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer in a folder of their
# own. Only the test executables are built (each test is named after its target), not the
# benchmarks or the screenshot; the checks of the source tree (label "layout") have nothing to
# build, and those of the program as installed and shown on a desktop (label "program") check the
# plain build. Any finding fails its test: ASan and UBSan stop at the first, LeakSanitizer reports at exit.
SANITIZE_BUILD := build-asan
SANITIZE_ENV := ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:check_initialization_order=1:strict_init_order=1 \
                UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

test-sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOTA_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS) \
	  --target $$(cd $(SANITIZE_BUILD) && ctest -N -LE 'layout|program' | sed -n 's/^ *Test *#[0-9]*: //p')
	@cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) -LE 'layout|program'

# libFuzzer over the descriptor reader, the name checks and the address handling, built with
# clang in a folder of its own; runs FUZZ_SECONDS seconds (scripts/fuzz).
FUZZ_BUILD   := build-fuzz
FUZZ_SECONDS ?= 60

fuzz: deps
	@cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz

# Benchmarks against curl (scripts/bench); BENCH_SETS picks sets of "downloader store windows archive web-archive serve".
bench: build windows-bench
	@scripts/bench

# The Windows downloader benchmark program, which scripts/bench runs under Wine.
windows-bench: windows-configure
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target grabber_fetch wininet_floor

run: build
	@$(BUILD)/ota-downloader

screenshot: build
	@QT_QPA_PLATFORM=offscreen $(BUILD)/tests/window/screenshot docs/screenshot.png

# The Debian package, from the install rules in cmake/Install.cmake, into $(BUILD)/package/.
package: build
	@cd $(BUILD) && cpack -G DEB

# Builds the package and checks its files, desktop entry, metainfo and manual page (installs nothing).
check-package:
	@BUILD=$(BUILD) scripts/check-package

clean:
	@rm -rf $(BUILD) $(WINDOWS_BUILD)
