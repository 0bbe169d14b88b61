# The two commands a newcomer needs: 'make play' and 'make test'. Both install what is missing.
BUILD_DIR ?= build/release
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
# CI builds with warnings as errors; a local build only shows them.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: deps configure build play test test-sanitize test-modes bench format clean web test-web

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBROADSIDE_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# play opens the game window; with no display it runs the headless demo script instead and
# prints its debug log and state lines.
DEMO_ARGS ?= --headless --script scripts/demo.script --log - --data-dir build/play-data
play: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD_DIR)/broadside $(ARGS); \
	else \
	  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running the headless demo, scripts/demo.script."; \
	  $(BUILD_DIR)/broadside $(DEMO_ARGS) $(ARGS); \
	fi

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_DIR ?= build/asan
test-sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DBROADSIDE_SANITIZE=ON \
		-DBROADSIDE_WERROR=$(WERROR) -DBROADSIDE_BENCH=OFF >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && ctest --output-on-failure -j $(JOBS)

# Each build-time mode (README, "Build modes") built and tested in turn in build/modes. A mode
# changes what much of the suite checks, so only the tests written for the modes run there
# (ModeBuild.*, which skip in builds without their mode). Switching the mode recompiles one file
# and relinks the two test programs, so the three builds cost little more than one.
MODES ?= debug screenshot capture
MODE_DIR ?= build/modes
mode_flags_debug := -DBROADSIDE_DEBUG_MODE=ON
mode_flags_screenshot := -DBROADSIDE_SCREENSHOT_MODE=ON
mode_flags_capture := -DBROADSIDE_CAPTURE_MODE=ad1
# What ModeBuild.TheSwitchesStartAsTheBuildWasConfigured expects the switches to say.
mode_expect_debug := debug
mode_expect_screenshot := screenshot
mode_expect_capture := ad1

test-modes: deps
	@set -e; for m in $(MODES); do \
	  case $$m in \
	    debug) flags="$(mode_flags_debug)"; expect=$(mode_expect_debug) ;; \
	    screenshot) flags="$(mode_flags_screenshot)"; expect=$(mode_expect_screenshot) ;; \
	    capture) flags="$(mode_flags_capture)"; expect=$(mode_expect_capture) ;; \
	    *) echo "test-modes: unknown mode '$$m' (use debug, screenshot or capture)" >&2; exit 2 ;; \
	  esac; \
	  echo "test-modes: $$m"; \
	  cmake -S . -B $(MODE_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBROADSIDE_WERROR=$(WERROR) \
	    -DBROADSIDE_BENCH=OFF -DBROADSIDE_DEBUG_MODE=OFF -DBROADSIDE_SCREENSHOT_MODE=OFF \
	    -DBROADSIDE_CAPTURE_MODE=OFF $$flags >/dev/null; \
	  cmake --build $(MODE_DIR) -j $(JOBS) --target gameplay_tests app_tests; \
	  (cd $(MODE_DIR) && BROADSIDE_EXPECTED_MODE=$$expect \
	    ctest --output-on-failure -j $(JOBS) -R '^ModeBuild\.'); \
	done

# The game in a browser: builds build/web/ (static files any host serves) and serves it here.
WEB_PORT ?= 8080
web:
	@JOBS=$(JOBS) WERROR=$(WERROR) bash scripts/build-web.sh
	@echo "Open http://127.0.0.1:$(WEB_PORT)/ in a browser (Ctrl-C stops the server)."
	@node web/serve.js build/web $(WEB_PORT)

# The browser build's tests: Node against the native build, then the page in headless Chromium.
test-web:
	@JOBS=$(JOBS) WERROR=$(WERROR) bash scripts/test-web.sh

bench: build
	@$(BUILD_DIR)/bench/broadside_bench

# The same files as the format_check test: the list is in scripts/format-check.cmake.
format:
	@cmake -DCLANG_FORMAT="$$(command -v clang-format || command -v clang-format-14)" \
		-DROOT=$(CURDIR) -DFIX=ON -P scripts/format-check.cmake

clean:
	@rm -rf build
