# Thin wrapper over CMake. Every target first installs what is missing.
BUILD := build
JOBS  ?= $(shell nproc)

.PHONY: all deps configure build test bench run screenshot clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@scripts/bench

run: build
	@$(BUILD)/ota-downloader

screenshot: build
	@QT_QPA_PLATFORM=offscreen $(BUILD)/tests/shell/screenshot docs/screenshot.png

clean:
	@rm -rf $(BUILD)
