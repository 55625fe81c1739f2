# The window-on-store test writes its store with the demo generator: build it first.
add_dependencies(app_test_window_on_store ravelstone-demo-logs)
