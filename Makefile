# Revlane's front door. `make run` and `make test` install whatever is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench clean
.PHONY: soak
.PHONY: fuzz sanitizers check-all package test-package test-desktops

all: build

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts Revlane (the desktop app once built, else the headless host on this terminal).
run: build
	@if [ -x $(BUILD_DIR)/bin/revlane ]; then exec $(BUILD_DIR)/bin/revlane; \
	else exec $(BUILD_DIR)/bin/revlane-headless; fi

test: build
	./scripts/run-tests.sh

# The bench-only peers come first, so that the build finds their headers. Only what the
# benchmarks run is built, not the test suites. `make bench QUICK=1` takes fewer samples.
bench:
	./scripts/install-deps.sh --bench
	$(MAKE) configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target bench-programs
	./scripts/run-benchmarks.sh $(if $(QUICK),--quick)

# 1,000 show -> type -> hide cycles of the real app against the GitHub stand-in.
soak:
	./scripts/install-deps.sh --bench
	$(MAKE) configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target bench-programs
	./scripts/run-benchmarks.sh --soak

# The Debian package, build/revlane_<version>_amd64.deb, checked by lintian.
package:
	./scripts/install-deps.sh --package
	./scripts/build-package.sh $(BUILD_DIR)

# The package installed, started and purged in a clean Debian 12 root.
test-package: package
	./tests/package/test-package.sh $(BUILD_DIR)/revlane_$$(sed -n 's/^project(Revlane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)_amd64.deb

# The installed program on real desktops: GNOME Shell 43 and KWin 5.27 on Wayland, each in
# a session of its own (tests/desktops/). Before every change to the windows, the global
# shortcut, the tray or the launcher. SUITES=gnome or SUITES=kwin runs one.
test-desktops:
	./scripts/install-deps.sh --desktops
	$(MAKE) build
	./tests/desktops/run_suites.sh $(BUILD_DIR) $(SUITES)

clean:
	rm -rf $(BUILD_DIR)

# Every parser of outside input under libFuzzer, FUZZ_SECONDS (default 60) each.
fuzz: deps
	./scripts/run-fuzz.sh

# The whole C++ suite, desktop included, under ASan+UBSan and then under TSan (clang trees).
sanitizers: deps
	./scripts/run-sanitizer-tests.sh asan
	./scripts/run-sanitizer-tests.sh tsan

# Before every release: the whole suite, both sanitizer builds and the fuzz targets.
check-all: test sanitizers fuzz

# The real app against the local GitHub stand-in's demo world, in a private HOME,
# session bus and keyring (scripts/demo.sh). Once `make run` has built, this only
# runs a no-op build before starting.
.PHONY: demo
demo:
	@if [ -x $(BUILD_DIR)/bin/revlane ]; then cmake --build $(BUILD_DIR) -j $(JOBS); else $(MAKE) build; fi
	REVLANE_DEMO_APP=$(abspath $(BUILD_DIR))/bin/revlane ./scripts/demo.sh
