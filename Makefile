# The two commands of a fresh machine: `make demo` runs the game's headless demo,
# `make test` builds everything and runs every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DKORVO_WERROR=ON
endif

.PHONY: setup configure build test test-asan demo bench install lint clean

setup:
	bash scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Check -DKORVO_BENCH=OFF $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --label-exclude soak

test-asan: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DKORVO_SANITIZE=ON -DKORVO_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest -j $(JOBS) --output-on-failure --label-exclude soak

demo: build
	./$(BUILD)/apps/korvo-sim

# Benchmarks are built optimised in their own folder and every Google Benchmark program
# runs (the list CMake writes); the load programs there run by hand or as the soak tests
# (`cd build-bench && ctest -L soak`).
bench: setup
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVO_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@while read -r b; do echo "== $$b"; "$$b" || exit 1; done < $(BENCH_BUILD)/benchmarks.txt

# Installs a Release build under PREFIX (programs, assets, sample configs, systemd units);
# DESTDIR stages it elsewhere, as packagers do.
PREFIX ?= /usr/local
RELEASE_BUILD ?= build-release
install: setup
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVO_BENCH=OFF -DKORVO_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	cmake --install $(RELEASE_BUILD)

# clang-format and clang-tidy on the C++ files changed since main (LINT_BASE).
LINT_BASE ?= main
lint: configure
	bash scripts/lint $(BUILD) $(LINT_BASE)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(RELEASE_BUILD)
