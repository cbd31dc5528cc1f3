"""End-to-end cases: the real application in the real web view, under Xvfb, against the local
HTTPS workspace server. Each case gets a fresh display, bus, server and home.

The cases marked `wayland` run a second time under a headless Weston: those about the window,
the desktop and the bridge's answers. Cases that type or click need X (the headless compositor
has no input devices), and those that only exercise the web view and the server show nothing
new there.

The cases live in features/, one module per feature with the scenario scripts its cases load
beside it (features/NAME.js, named by `case(scenario="NAME")`); helpers the cases of several
features use are in features/shared.py. Each module registers its cases here with `case`, once
`load` has imported it."""
import importlib
import os
import pkgutil

CASES = {}
WAYLAND = set()
EVERY_VARIANT = set()  # the cases that also run for the chat and workspace variants


def case(scenario="none", wayland=False, every_variant=False, **env_args):
    def register(fn):
        # Cases are run by name, and the names come from many modules: each must be new.
        assert fn.__name__ not in CASES, "two cases named " + fn.__name__
        CASES[fn.__name__] = (fn, scenario, env_args)
        if wayland:
            WAYLAND.add(fn.__name__)
        if every_variant:
            EVERY_VARIANT.add(fn.__name__)
        return fn
    return register


def load():
    """Imports every module of features/, which registers its cases in CASES."""
    features = os.path.join(os.path.dirname(os.path.abspath(__file__)), "features")
    for module in pkgutil.iter_modules([features]):
        importlib.import_module("features." + module.name)
