// Hands one event to a page-side listener of the shell's bridge core: @HANDLER@ is the listener's
// handler id, @MESSAGE@ the event as a JSON object.
window.__VELORAN_INTERNALS__&&window.__VELORAN_INTERNALS__.deliver(@HANDLER@,@MESSAGE@)
