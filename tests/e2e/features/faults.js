// Faults the page can cause or meet: odd calls, a notification service that comes and goes, an
// address nobody handles.
(function () {
  function outcome(p) {
    return p.then(
      function (v) {
        return { value: v === undefined ? null : v };
      },
      function (e) {
        return { error: String(e) };
      }
    );
  }

  window.addEventListener("load", async function () {
    var d = window.__VELORAN_DESKTOP__;
    var core = d.core;
    var deep = [];
    for (var i = 0; i < 5000; i++) deep = [deep];
    var odd = {
      loneSurrogate: await outcome(core.invoke("plugin:path|basename", { path: "a\ud800b" })),
      bigint: await outcome(core.invoke("plugin:app|name", { n: BigInt(1) })),
      deep: await outcome(core.invoke("plugin:path|join", { paths: deep })),
      nullCommand: await outcome(core.invoke(null)),
      objectCommand: await outcome(core.invoke({ toString: 1 })),
      arrayArgs: await outcome(core.invoke("plugin:app|name", [1, 2])),
      hugeName: await outcome(core.invoke("plugin:" + "x".repeat(1 << 20))),
      tel: await outcome(d.opener.openUrl("tel:+15550100")),
      // Far more than the session bus takes in one message.
      huge: await outcome(
        d.notification.sendNotification({ title: "H".repeat(140 << 20), body: "b".repeat(1 << 20) })
      ),
      longUrl: await outcome(d.opener.openUrl("https://example.test/" + "a".repeat(200000))),
      badUrl: await outcome(d.opener.openUrl("https://exa mple.test/")),
    };
    await report("odd", odd);

    await outcome(d.notification.sendNotification({ title: "before" }));
    await report("phase", { at: "sent-before" });
    await phase("service-gone");
    odd = await outcome(d.notification.sendNotification({ title: "while-gone" }));
    await report("phase", { at: "sent-while-gone", answer: odd });
    await phase("service-back");
    odd = await outcome(d.notification.sendNotification({ title: "after" }));
    await report("phase", { at: "sent-after", answer: odd });
  });
})();
