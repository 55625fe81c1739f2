# The differential test over a generated collection runs the demo generator: build it first.
# It tests every shared rule against every event twice (engine and reference).
add_dependencies(detection_test_sigma_differential ravelstone-demo-logs)
ravelstone_test_timeout(detection.test_sigma_differential 900)
