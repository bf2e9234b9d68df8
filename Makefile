# Front doors: `make demo` and `make test`; `make deps`, `make build`, `make bench` beside them.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
CMAKE_FLAGS ?=
# The project's own Node.js when `make deps` installed one (the machine's was missing or too old).
export PATH := $(CURDIR)/.cache/node/bin:$(PATH)

.PHONY: check-threads deps web build test test-asan test-asan-bytes test-engine bench bench-smoke demo demo-check fuzz format \
  format-check clean package package-install-check

deps:
	@bash tools/deps/install.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

web: deps
	cd web && npm run --silent build

build: deps web $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Every test suite; prints CTest's summary.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

# The engine tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# (not the browser suites, the interop and package checks or mailctl's scripted
# sessions, which the ordinary run covers). The real-window checks are left to
# the ordinary run too for now: in one sanitizer run WebKit's JavaScriptCore
# released a shared_ptr control block through this binary's instrumented copy
# of libstdc++'s inline code, which UBSan's vptr check reports as a fault of
# ours (seen with the stand-in page embedded; not yet checked with web/dist).
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --timeout 900 -LE 'web|interop|bench|deps|package|mailctl|shell_e2e'

# The same, for the libraries that take outside bytes apart (records and JSON,
# wire forms, HTML and its worker, spreadsheets, encodings) only: about a third
# of the sanitizer tree to compile. CI runs this when its cache was cold and the
# whole tree would not fit in its time; the fuzz targets put these same readers
# under the sanitizers in every run.
ASAN_BYTE_TESTS = mail_base_tests mail_records_tests mail_api_tests mail_html_tests mail_html_client_tests mail_files_table_tests
test-asan-bytes: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target $(ASAN_BYTE_TESTS) ornevo-html-worker
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --timeout 900 -L '^($(subst $() ,|,$(ASAN_BYTE_TESTS)))$$'

# libFuzzer runs of every fuzz target, a minute each (FUZZ_SECONDS), as many
# at once as there are cores, with Debian 12's clang 16 (clang 14 has no
# std::expected). Only the fuzz targets and the libraries they link are built.
# New inputs go to the build folder; fuzz/corpus/TARGET (inputs that once
# broke a target) is read as well.
# FUZZ_SEED fixes libFuzzer's seed (0: a new one each run), so that CI walks
# much the same inputs each time rather than failing on one it happened to
# draw (the order of the starting inputs can still differ between checkouts).
FUZZ_CLANG ?= 16
FUZZ_TARGETS = html_sanitize_fuzz html_structure_fuzz json_reader_fuzz scrub_fuzz wire_parsers_fuzz
fuzz: deps
	CC=clang-$(FUZZ_CLANG) CXX=clang++-$(FUZZ_CLANG) cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS) ornevo-html-worker
	@bash fuzz/run.sh $(FUZZ_BUILD) $${FUZZ_SECONDS:-60} $${FUZZ_SEED:-0} $(JOBS) $(FUZZ_TARGETS)

# The engine built with clang's thread-safety analysis as an error: the lock
# protocols annotated with mail_base/thread_annotations.hpp (the store's
# writer lock, the full-text merges, the checkpoints, the reader pool) are
# checked by the compiler rather than by their comments. Objects only, no
# optimiser: the findings are all it is for.
THREADS_BUILD ?= build-threads
check-threads: deps
	CC=clang-$(FUZZ_CLANG) CXX=clang++-$(FUZZ_CLANG) cmake -S . -B $(THREADS_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DOV_THREAD_SAFETY=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(THREADS_BUILD) -j $(JOBS) --target mail_core

# Every benchmark and measuring script, each figure beside its baseline; a
# missed goal is printed, not an error.
bench: build
	@if [ -x $(BUILD)/bench/mail_bench ]; then $(BUILD)/bench/mail_bench $(BENCH_ARGS); else echo "no benchmarks yet"; fi
	$(BUILD)/bench/open_soak
	OV_BUILD_DIR=$(abspath $(BUILD)) node bench/web/frame_measure.mjs
	OV_BUILD_DIR=$(abspath $(BUILD)) node bench/web/files_measure.mjs
	OV_BUILD_DIR=$(abspath $(BUILD)) node bench/web/calendar_measure.mjs
	OV_BUILD_DIR=$(abspath $(BUILD)) node bench/web/list_measure.mjs
	OV_BUILD_DIR=$(abspath $(BUILD)) node bench/web/people_measure.mjs
	OV_BUILD_DIR=$(abspath $(BUILD)) node bench/web/companies_measure.mjs
	OV_BUILD_DIR=$(abspath $(BUILD)) node bench/web/workspace_measure.mjs
	python3 bench/agent_studio_launch.py $(BUILD)
	python3 bench/shell_startup.py $(BUILD)
	OV_BUILD_DIR=$(abspath $(BUILD)) node bench/web/write_to_many_typing.mjs

# Every benchmark and measuring script once at tiny sizes, a few seconds
# each: that each still runs and prints its figures (what CI checks; the
# figures themselves mean nothing at these sizes).
bench-smoke: build
	@bash bench/smoke.sh $(abspath $(BUILD))

# The release package: a tree without the shell's and the updater's test
# hooks (checked on the binary), then the .deb in dist/, read back by dpkg-deb
# and checked by lintian. The release tree is configured as the test tree is,
# so that all but the few files that read the test settings come from the
# compiler cache.
RELEASE_BUILD ?= build-release
package: deps web
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_UPDATE_TEST_HOOKS=OFF \
	  -DOV_SHELL_TEST_HOOKS=OFF $(CMAKE_FLAGS)
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target ornevo-mail ornevo-html-worker
	tools/package/check-release-binary.sh $(RELEASE_BUILD)/src/ornevo-mail
	@rm -f dist/ornevo-mail_*.deb
	@deb=$$(tools/package/build-deb.sh $(RELEASE_BUILD)/src/ornevo-mail dist) && dpkg-deb --info $$deb && \
	  lintian --fail-on error $$deb && echo "$$deb"

# The package from `make package` installed with apt, started under Xvfb
# until it shows its first page, and removed with dpkg -r (as root; anyone
# else gets a skip).
package-install-check:
	@deb=$$(ls dist/ornevo-mail_*.deb 2>/dev/null | head -n1); [ -n "$$deb" ] || { echo "no package in dist/: run make package" >&2; exit 1; }; \
	  tools/package/check-install.sh $$deb

# `make demo` as it runs without a display, whatever this session has: it
# ends with its two screenshots, checked to show the app.
demo-check: build
	@env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS bash tools/demo.sh

demo: build
	@bash tools/demo.sh

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

# Fails (and names the files) when any C++ file differs from what `make format` would make of it.
format-check:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run -Werror

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(THREADS_BUILD) $(RELEASE_BUILD)
