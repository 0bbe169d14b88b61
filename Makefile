# The two commands a newcomer needs: 'make play' and 'make test'. Both install what is missing.
BUILD_DIR ?= build/release
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
# CI builds with warnings as errors; a local build only shows them.
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: deps configure build play test test-sanitize bench format clean web test-web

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

format:
	@find src tests bench -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	@rm -rf build
