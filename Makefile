# Front door: `make run [FILE=path]` and `make test` work on a fresh Debian 12 machine.
.PHONY: all deps build run test test-release test-asan test-tsan test-fuzz bench clean format

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20
XVFB := xvfb-run -a -s "-screen 0 1920x1080x24"

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

run: build
	@if [ -n "$(FILE)" ]; then ./build/release/KivoPlayer "$(FILE)"; else ./build/release/KivoPlayer; fi

test: test-release test-asan test-tsan test-fuzz

test-release: build
	$(XVFB) ctest --preset release

test-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	$(XVFB) ctest --preset asan

test-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	$(XVFB) ctest --preset tsan

# Each parser fuzzer runs briefly on its seed corpus (tests/fuzz/corpus/<name>, plus the seeds of
# real size that tests/fuzz/make-seeds.sh writes). The text parsers get inputs of up to 256 KiB:
# their long-line and large-file paths lie far beyond libFuzzer's default length. Any finding of
# the undefined-behaviour checker stops the run.
FUZZ_TEXT_MAX_LEN ?= 262144
test-fuzz: deps
	@if ls tests/fuzz/*_fuzz.cpp >/dev/null 2>&1; then \
	  cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j $(JOBS) && \
	  for src in tests/fuzz/*_fuzz.cpp; do \
	    n=$$(basename $$src .cpp); corpus=tests/fuzz/corpus/$$n; work=build/fuzz/corpus/$$n; \
	    mkdir -p $$work; [ -d $$corpus ] && cp -r $$corpus/. $$work/; \
	    bash tests/fuzz/make-seeds.sh $$n $$work || exit 1; \
	    case $$n in resource_pack_fuzz) len="";; *) len="-max_len=$(FUZZ_TEXT_MAX_LEN)";; esac; \
	    echo "fuzzing $$n for $(FUZZ_SECONDS) s"; \
	    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	    ./build/fuzz/tests/$$n -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 $$len \
	      -print_final_stats=1 $$work >build/fuzz/$$n.log 2>&1 || { tail -50 build/fuzz/$$n.log; exit 1; }; \
	  done; \
	else echo "no fuzz targets"; fi

bench: build
	cmake --build --preset release --target kp_benchmarks -j $(JOBS)
	@bash bench/run-all.sh build/release/bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
