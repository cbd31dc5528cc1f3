"""The end-to-end cases, one module per feature, each beside the scenario scripts its cases load
(NAME.js, served to the test pages as /scenario.js). `cases.load()` imports every module here."""
