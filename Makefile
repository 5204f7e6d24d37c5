# Wraps CMake. `make run` and `make test` are the two commands of the README.
BUILD      ?= build
PACKAGE_BUILD ?= build-package
PREFIX     ?= /usr/local
DESTDIR    ?=
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
ARGS       ?=
FUZZ_SECONDS ?= 600
CMAKE_FLAGS ?=

.PHONY: all deps build run test test-asan bench fuzz clean install uninstall package

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# With no ARGS the viewer opens the sample pictures made at build time.
run: build
	$(BUILD)/bin/velmora $(if $(strip $(ARGS)),$(ARGS),$(BUILD)/samples)

# Every test of the release build, then the engine tests again under ASan and UBSan.
test: build test-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON -DVELMORA_GUI=OFF \
	  -DVELMORA_BENCH=OFF -DCMAKE_CXX_FLAGS=-O1 >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 1800

bench: build
	$(BUILD)/bin/velmora_bench --benchmark_min_time=0.5
	bash bench/compare_peers.sh $(BUILD)/bin/velmora-cli

# libFuzzer targets with clang, ASan and UBSan: `make fuzz` builds them all,
# `make fuzz FUZZ_TARGET=bmp` also runs one for FUZZ_SECONDS.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVELMORA_FUZZ=ON -DVELMORA_GUI=OFF -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
ifdef FUZZ_TARGET
	mkdir -p $(FUZZ_BUILD)/corpus-$(FUZZ_TARGET)
	$(FUZZ_BUILD)/bin/fuzz_$(FUZZ_TARGET) -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 \
	  -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus-$(FUZZ_TARGET) fuzz/corpus/$(FUZZ_TARGET)
endif

# The programs, the metafile module, icons, desktop entry, metainfo and manual pages under
# PREFIX (inside DESTDIR when given); `make uninstall` removes what the last install wrote.
install: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)

uninstall:
	DESTDIR=$(DESTDIR) cmake --build $(BUILD) --target uninstall

# A Debian package (build-package/velmora_VERSION_ARCH.deb) of a release build for /usr.
package: deps
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD)
