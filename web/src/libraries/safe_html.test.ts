// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import { sanitizeHtml } from "./safe_html";

// Parsed again, as the page draws it: what stands in the drawn markup.
function drawn(html: string) {
  const host = document.createElement("div");
  host.innerHTML = sanitizeHtml(html);
  const all = [...host.querySelectorAll("*")];
  return {
    host,
    tags: all.map((e) => e.tagName.toLowerCase()),
    attributes: all.flatMap((e) => [...e.attributes].map((a) => `${e.tagName.toLowerCase()}[${a.name}=${a.value}]`)),
  };
}

describe("the page's sanitiser", () => {
  it.each([
    ["a script", `Rapat<script>alert(1)</script> umum`, "Rapat umum"],
    ["a script in an SVG", `<svg><script>alert(1)</script><circle onload="alert(2)"/></svg>Dividen`, "Dividen"],
    ["an event handler", `<b onclick="alert(1)" onmouseover="alert(2)">Cum date</b>`, "Cum date"],
    ["an image that loads and runs", `<img src="https://tracker.example/p.png" onerror="alert(1)">Ex date`, "Ex date"],
    ["a srcset", `<img srcset="https://tracker.example/a.png 1x">Rec date`, "Rec date"],
    ["a frame", `<iframe src="https://evil.example/"></iframe>Payment`, "Payment"],
    ["an object and an embed", `<object data="https://evil.example/x.swf"></object><embed src="https://evil.example/y">Price`, "Price"],
    ["a style sheet link", `<link rel="stylesheet" href="https://evil.example/s.css">Ratio`, "Ratio"],
    ["a style element with url()", `<style>body{background:url(https://evil.example/b.png)}</style>Venue`, "Venue"],
    ["a style attribute with url()", `<span style="background-image:url('https://evil.example/c.png')">Time</span>`, "Time"],
    ["a javascript: link", `<a href="javascript:alert(1)">Open</a>`, "Open"],
    ["a remote link", `<a href="https://evil.example/">Prospectus</a>`, "Prospectus"],
    ["a form", `<form action="https://evil.example/"><input name="pin"><button formaction="https://evil.example">Send</button></form>`, "Send"],
    ["a meta refresh", `<meta http-equiv="refresh" content="0;url=https://evil.example/">Title`, "Title"],
    ["a base", `<base href="https://evil.example/">Title`, "Title"],
    ["a video with a poster", `<video poster="https://evil.example/p.png"><source src="https://evil.example/v.mp4"></video>Expose`, "Expose"],
    ["a broken tag", `<img src=x onerror=alert(1)//`, ""],
  ])("drops %s and keeps the text", (_name, html, text) => {
    const { host, tags, attributes } = drawn(html);
    expect(host.textContent).toBe(text);
    expect(tags.filter((t) => !["b", "span"].includes(t))).toEqual([]);
    expect(attributes).toEqual([]);
    expect(sanitizeHtml(html)).not.toMatch(/javascript:|url\(|https?:|on[a-z]+=/i);
  });

  it("keeps text formatting, lists and tables with their spans", () => {
    const html = `<p>Cash <b>dividend</b> of <i>Rp 120</i><br>per share</p><ul><li>Cum</li></ul><table><tbody><tr><td colspan="2">Venue</td></tr></tbody></table>`;
    const { tags, attributes, host } = drawn(html);
    expect(tags).toEqual(["p", "b", "i", "br", "ul", "li", "table", "tbody", "tr", "td"]);
    expect(attributes).toEqual(["td[colspan=2]"]);
    expect(host.textContent).toBe("Cash dividend of Rp 120per shareCumVenue");
  });

  it("leaves plain text as text, entities included", () => {
    const { host, tags } = drawn("BBCA: 1 < 2 & \"quoted\"");
    expect(tags).toEqual([]);
    expect(host.textContent).toBe('BBCA: 1 < 2 & "quoted"');
  });
});
