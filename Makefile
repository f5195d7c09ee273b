# Thin wrapper over the CMake presets. `make test` works on a fresh machine.
JOBS ?= $(shell nproc)

.PHONY: all build deps host linux32 win32 win64 release release-ulk test test-host test-linux32 test-wine demo bench fuzz fuzz-run clean \
        windows-installer \
        package-files install uninstall deb

all: build

deps:
	@scripts/install-deps

host: deps
	@cmake --preset host >/dev/null
	@cmake --build build/host -j $(JOBS)

# The portable layers built with -m32 and tested under QEMU user-mode emulation.
linux32: deps
	@cmake --preset linux32 >/dev/null
	@cmake --build build/linux32 -j $(JOBS)

win32: deps
	@cmake --preset win32 >/dev/null
	@cmake --build build/win32 -j $(JOBS)

win64: deps
	@cmake --preset win64 >/dev/null
	@cmake --build build/win64 -j $(JOBS)

release: deps
	@cmake --preset release >/dev/null
	@cmake --build build/release -j $(JOBS)

build: host win32 win64

# The release ulk alone, for the end-to-end tests that move gigabytes.
release-ulk: deps
	@cmake --preset release >/dev/null
	@cmake --build build/release -j $(JOBS) --target ulk

test-host: host
	@cd build/host && ctest --output-on-failure -j $(JOBS)

test-linux32: linux32
	@cd build/linux32 && ctest --output-on-failure -j $(JOBS)

# Both Windows builds: x86_64 under 64-bit Wine, i686 under 32-bit Wine
# (emulated; make deps prepares it), side by side.
test-wine: win64 win32 release-ulk deb
	@scripts/test-wine

# Everything is built first; the slow 32-bit Windows half then runs from the
# start, alongside the host and linux32 tests and then the 64-bit half.
test: build linux32 release-ulk deb
	@scripts/test-wine $(MAKE) --no-print-directory test-host test-linux32

# What make install and make deb take: the release ulk, its manual page and
# both modules. make install records what it copied (under DESTDIR when set) in
# build/install_manifest.txt, and make uninstall removes those files. (CPack
# writes build/release/install_manifest.txt with the package's paths, which
# are not installed files: that one is never used.)
PREFIX ?= /usr/local
package-files: release-ulk
	@cmake --preset win32 >/dev/null
	@cmake --build build/win32 -j $(JOBS) --target ulksfx
	@cmake --preset win64 >/dev/null
	@cmake --build build/win64 -j $(JOBS) --target ulksfx
	@cmake --build build/release -j $(JOBS) --target ulk_man

install: package-files
	@DESTDIR=$(DESTDIR) cmake --install build/release --prefix $(PREFIX) --strip
	@awk -v d="$(DESTDIR)" 'd != "" && index($$0, d) != 1 { $$0 = d $$0 } 1' build/release/install_manifest.txt \
		>build/install_manifest.txt

uninstall:
	@test -f build/install_manifest.txt || { echo "uninstall: nothing installed from this tree"; exit 1; }
	@xargs -r -d '\n' rm -fv <build/install_manifest.txt
	@sed -n 's|/ulksfx-win32.exe$$||p; s|/copyright$$||p' build/install_manifest.txt | xargs -r -d '\n' rmdir 2>/dev/null || true
	@rm -f build/install_manifest.txt

# build/zorvex-sfx_VERSION_amd64.deb: the files of make install under /usr.
deb: package-files
	@cd build/release && cpack -G DEB >/dev/null
	@mv build/release/zorvex-sfx_*.deb build/
	@ls build/zorvex-sfx_*.deb

demo: host win64 win32
	@examples/demo/run

# build/zorvex-sfx-<version>-setup.exe: ulk.exe and both modules, installed with an identity.
windows-installer: host win32 win64
	@scripts/windows-installer

bench: release
	@bench/run

fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build build/fuzz -j $(JOBS)

# Each fuzzer for FUZZ_SECONDS on its corpus in fuzz/corpus/, which keeps the
# new inputs that reach more code.
FUZZ_SECONDS ?= 60
fuzz-run: fuzz
	@scripts/fuzz-run $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build
