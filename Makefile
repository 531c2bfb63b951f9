# Front door over CMake. `make demo` and `make check` do all set-up on a fresh machine.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_CXX   ?= clang++-16
# Seconds each fuzz harness runs: `make fuzz` for a real session, `make check` a smoke run.
FUZZ_SECONDS ?= 300
FUZZ_SMOKE_SECONDS ?= 5
# The harnesses `make fuzz` runs, by name (tests/fuzz/<name>); empty: all of them.
FUZZERS ?=
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test selftest asan fuzz-build fuzz fuzz-smoke check demo \
  audit-page bench format clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j 1

# The rule-engine self-test on the example project's configuration.
selftest: build
	bash scripts/selftest-example.sh $(BUILD)/tarnwick

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON $(CMAKE_FLAGS)

# The whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer.
asan: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j 1

# The fuzz harnesses of tests/fuzz, built with clang (libFuzzer, ASan + UBSan) in their own
# build directory; the main build stays with g++.
$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DTARNWICK_FUZZ=ON \
	  $(CMAKE_FLAGS)

fuzz-build: $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZERS)

# A few seconds each: a harness that no longer builds or fails on its seeds turns CI red.
fuzz-smoke: fuzz-build
	bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

check: deps
	$(MAKE) test
	$(MAKE) selftest
	$(MAKE) asan
	$(MAKE) fuzz-smoke

demo: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target tarnwick
	@bash scripts/demo.sh $(BUILD)/tarnwick

# docs/audit-page.png: the audit page of the example shop after a built history, as headless
# Chromium renders it.
audit-page: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target tarnwick
	bash scripts/audit-screenshot.sh $(BUILD)/tarnwick docs/audit-page.png

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
