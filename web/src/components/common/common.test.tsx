// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { toast } from "sonner";
import { afterEach, describe, expect, it, vi } from "vitest";

import { RefreshButton, ViewButton, ButtonIcon } from "./buttons";
import { ConfirmProvider, useConfirm, type ConfirmOptions } from "./confirm";
import { DataStateWrapper } from "./data_state_wrapper";
import { ImageOverlay } from "./image_overlay";
import { LoadingSpinner, PageLoader } from "./loading";
import { ICON_NAMES, Icon } from "./icons";
import { IMAGES, riskProfileImage, type ImageName } from "./images";
import { OutsideClickDetector } from "./outside_click_detector";
import { Popconfirm, type PopconfirmProps } from "./popconfirm";
import { TabCustom_default } from "./tab_custom";
import { TitleBar } from "./title_bar";
import { Toaster } from "./toaster";

afterEach(() => cleanup());

function Asker({ options, onAnswer }: { options: ConfirmOptions; onAnswer: (a: boolean) => void }) {
  const confirm = useConfirm();
  return (
    <button type="button" onClick={() => confirm(options).then(onAnswer)}>
      ask
    </button>
  );
}

async function ask(useDialog: boolean, options: ConfirmOptions = { message: "Sure?" }) {
  const answers: boolean[] = [];
  render(
    <ConfirmProvider useDialog={useDialog}>
      <Asker options={options} onAnswer={(a) => answers.push(a)} />
    </ConfirmProvider>,
  );
  fireEvent.click(screen.getByText("ask"));
  return answers;
}

const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));

describe("confirmation service", () => {
  it.each([
    ["dialog", true],
    ["layer", false],
  ])("%s form: buttons, Enter, Escape and the backdrop answer", async (_name, useDialog) => {
    const answers = await ask(useDialog);
    const box = screen.getByRole("dialog");
    expect(box.textContent).toContain("Confirm"); // default title and confirm label
    expect(box.className).toContain("global");
    fireEvent.click(screen.getByText("Confirm", { selector: "button" }));
    await flush();

    fireEvent.click(screen.getByText("ask"));
    fireEvent.click(screen.getByText("Cancel"));
    await flush();

    fireEvent.click(screen.getByText("ask"));
    fireEvent.keyDown(window, { key: "Enter" });
    await flush();

    fireEvent.click(screen.getByText("ask"));
    fireEvent.keyDown(useDialog ? screen.getByRole("dialog") : window, { key: "Escape" });
    await flush();

    fireEvent.click(screen.getByText("ask"));
    await flush(); // the dialog form hears outside presses from the next turn on
    const backdrop = screen.getByTestId("confirm-backdrop");
    fireEvent.pointerDown(backdrop);
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    await flush();
    expect(answers).toEqual([true, false, true, false, false]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows its options: title, custom content, labels, colour, width and confirm-only", async () => {
    await ask(true, {
      title: "Keluar Aplikasi",
      message: "Apakah Anda yakin akan keluar?",
      renderMessage: <em>extra</em>,
      confirmText: "Ok",
      confirmColor: "#C8352A",
      width: 260,
      confirmOnly: true,
    });
    const box = screen.getByRole("dialog");
    expect(box.style.width).toBe("260px");
    expect(screen.getByText("Keluar Aplikasi").className).toContain("kp-confirm-title");
    expect(screen.getByText("extra").tagName).toBe("EM");
    expect((screen.getByText("Ok") as HTMLElement).style.background).toBe("rgb(200, 53, 42)");
    expect(screen.queryByText("Cancel")).toBeNull();
  });

  it("answers a request still on screen with false when a new one comes, and refuses use outside the provider", async () => {
    const answers = await ask(false);
    fireEvent.click(screen.getByText("ask"));
    await flush();
    expect(answers).toEqual([false]);
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    cleanup();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => render(<Asker options={{}} onAnswer={() => undefined} />)).toThrow(
      "useConfirm must be used within ConfirmProvider",
    );
    vi.restoreAllMocks();
  });
});

describe("small elements", () => {
  it("page loader: a dark layer with a 40 px spinner, or a transparent one with 24 px", () => {
    const { rerender } = render(<PageLoader />);
    const layer = screen.getByTestId("page-loader");
    expect(layer.style.background).toBe("rgba(0, 0, 0, 0.6)");
    expect(screen.getByRole("progressbar").style.width).toBe("40px");
    rerender(<PageLoader invisible />);
    expect(screen.getByTestId("page-loader").style.background).toBe("transparent");
    expect(screen.getByRole("progressbar").style.width).toBe("24px");
    rerender(<LoadingSpinner className="big" />);
    expect(screen.getByRole("progressbar").className).toBe("kp-spinner big");
  });

  it.each([
    ["loading without data", { loading: true, isEmpty: true }, "spinner"],
    ["loading with data keeps it", { loading: true, isEmpty: false }, "content"],
    ["error without data", { error: "Gagal memuat", isEmpty: true }, "error"],
    ["error with data keeps it", { error: "Gagal memuat", isEmpty: false }, "content"],
    ["no data", { isEmpty: true, emptyMessage: "Tidak ada data" }, "empty"],
  ])("data-state wrapper: %s", (_n, props, want) => {
    const onRetry = vi.fn();
    render(
      <DataStateWrapper {...props} onRetry={onRetry}>
        <p>content</p>
      </DataStateWrapper>,
    );
    const shown = screen.queryByRole("progressbar")
      ? "spinner"
      : screen.queryByText("Retry")
        ? "error"
        : screen.queryByText("content")
          ? "content"
          : "empty";
    expect(shown).toBe(want);
    if (want === "error") {
      fireEvent.click(screen.getByText("Retry"));
      expect(onRetry).toHaveBeenCalledTimes(1);
      expect(screen.getByText("Gagal memuat")).toBeTruthy();
    }
    if (want === "empty") expect(screen.getByText("Tidak ada data")).toBeTruthy();
  });

  it("image overlay closes on a click and on Esc", () => {
    function Host() {
      const [open, setOpen] = useState(true);
      return <ImageOverlay visible={open} src="/share.png" alt="share" onClose={() => setOpen(false)} />;
    }
    render(<Host />);
    const layer = screen.getByTestId("image-overlay");
    expect(layer.style.zIndex).toBe("999999");
    expect(layer.style.background).toBe("rgba(0, 0, 0, 0.8)");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByTestId("image-overlay")).toBeNull();
    cleanup();
    render(<Host />);
    fireEvent.click(screen.getByTestId("image-overlay"));
    expect(screen.queryByTestId("image-overlay")).toBeNull();
  });

  it("buttons, tabs, the title bar and the outside-click detector", () => {
    const outside = vi.fn();
    render(
      <div>
        <RefreshButton />
        <ViewButton />
        <ButtonIcon label="Share" />
        <TabCustom_default selected>Stock</TabCustom_default>
        <TabCustom_default>Fund</TabCustom_default>
        <OutsideClickDetector onOutsideClick={outside}>
          <span>inside</span>
        </OutsideClickDetector>
        <span>outside</span>
        <TitleBar os="linux" />
      </div>,
    );
    expect(screen.getByTitle("Refresh").className).toContain("kp-icon-button");
    expect(screen.getByTitle("View")).toBeTruthy();
    expect(screen.getByText("Share").style.fontSize).toBe("11px");
    expect(screen.getByText("Stock").getAttribute("aria-selected")).toBe("true");
    expect(screen.getByText("Fund").getAttribute("aria-selected")).toBe("false");
    fireEvent.mouseDown(screen.getByText("inside"));
    expect(outside).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByText("outside"));
    expect(outside).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId("title-bar")).toBeNull();
    cleanup();
    render(<TitleBar os="macos" />);
    expect(screen.getByTestId("title-bar").style.height).toBe("32px");
  });
});

describe("toast area", () => {
  it("shows every toast expanded at the top right with the error icon", async () => {
    render(<Toaster />);
    act(() => {
      toast.error("Order ditolak");
      toast.success("Order terkirim");
      toast.info("Info");
    });
    await screen.findByText("Order ditolak");
    const list = document.querySelector("[data-sonner-toaster]") as HTMLElement;
    expect(list.getAttribute("data-y-position")).toBe("top");
    expect(list.getAttribute("data-x-position")).toBe("right");
    expect(screen.getByTestId("toast-error-icon")).toBeTruthy();
    const t = screen.getByText("Order terkirim").closest("[data-sonner-toast]") as HTMLElement;
    expect(t.style.background).toBe("rgb(255, 255, 255)");
    expect(t.style.border).toBe("1px solid rgb(74, 74, 74)");
    // Expanded: every toast is laid out in full, none tucked behind the newest.
    // The toaster expands its list once it has measured the toasts, a frame or more after they
    // mount: wait for that state rather than for the animation's timing.
    await waitFor(() => {
      const toasts = Array.from(document.querySelectorAll("[data-sonner-toast]"));
      expect(toasts).toHaveLength(3);
      expect(toasts.map((el) => el.getAttribute("data-expanded"))).toEqual(["true", "true", "true"]);
    });
  });
});

describe("remove-all confirmation", () => {
  function setup(removeAll: () => Promise<void>) {
    const calls: string[] = [];
    const props: PopconfirmProps = {
      title: "Remove All Funds",
      isOpen: true,
      handleClose: () => calls.push("close"),
      handleSuccess: () => calls.push("success"),
      confirmationDesc: "Are you sure to remove all funds in your watchlist?",
      successDesc: "All funds in your fovorite has been removed.",
      setLoadingTable: (on) => calls.push(`loading ${on}`),
      removeAll,
    };
    const view = render(<Popconfirm {...props} />);
    return { calls, props, view };
  }

  it("asks, shows Loading while removing with the table flag up, then confirms and resets on OK", async () => {
    let finish!: () => void;
    const removeAll = vi.fn(() => new Promise<void>((r) => (finish = r)));
    const { calls, props, view } = setup(removeAll);
    expect(screen.getByRole("dialog").style.width).toBe("288px");
    expect(screen.getByText("Remove All Funds")).toBeTruthy();
    expect(screen.getByText("Are you sure to remove all funds in your watchlist?")).toBeTruthy();
    fireEvent.click(screen.getByText("Yes"));
    expect(screen.getByText("Loading")).toBeTruthy();
    expect(calls).toEqual(["loading true"]);
    expect(removeAll).toHaveBeenCalledTimes(1);
    await act(async () => finish());
    expect(calls).toEqual(["loading true", "loading false"]);
    expect(screen.getByText("All funds in your fovorite has been removed.")).toBeTruthy();
    expect(screen.queryByText("Yes")).toBeNull();
    fireEvent.click(screen.getByText("OK"));
    expect(calls).toEqual(["loading true", "loading false", "close", "success"]);
    view.rerender(<Popconfirm {...props} isOpen={false} />);
    expect(screen.queryByRole("dialog")).toBeNull();
    view.rerender(<Popconfirm {...props} />);
    expect(screen.getByText("Yes")).toBeTruthy();
  });

  it("keeps the question when the removal fails, and No closes without removing", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const removeAll = vi.fn(() => Promise.reject(new Error("offline")));
    const { calls } = setup(removeAll);
    await act(async () => {
      fireEvent.click(screen.getByText("Yes"));
    });
    expect(error).toHaveBeenCalled();
    expect(calls).toEqual(["loading true", "loading false"]);
    expect(screen.getByText("Yes")).toBeTruthy();
    expect(screen.queryByText("OK")).toBeNull();
    fireEvent.click(screen.getByText("No"));
    expect(calls).toEqual(["loading true", "loading false", "close"]);
    expect(removeAll).toHaveBeenCalledTimes(1);
    error.mockRestore();
  });
});

it("draws every icon by name, as decoration unless labelled", () => {
  render(
    <div>
      {ICON_NAMES.map((name) => (
        <Icon key={name} name={name} />
      ))}
      <Icon name="lock" label="Locked" size={24} />
    </div>,
  );
  for (const name of ICON_NAMES) {
    const svg = document.querySelector(`svg[data-icon="${name}"]`)!;
    expect(svg.childNodes.length, name).toBeGreaterThan(0);
  }
  const locked = screen.getByRole("img", { name: "Locked" });
  expect(locked.getAttribute("width")).toBe("24");
  expect(document.querySelectorAll('svg[aria-hidden="true"]').length).toBe(ICON_NAMES.length);
});

it("names every picture of the page and each risk profile's three pictures", () => {
  for (const [name, url] of Object.entries(IMAGES)) expect(url, name).toMatch(/\.svg$|^data:image\/svg\+xml/);
  for (const name of ["kovra-brand-logo", "kovra-white", "logoplus", "kovra-icon-auth-screen", "alert-multi-device", "login-popup", "noimage", "share-cuan", "share-loss"]) {
    expect(IMAGES[name as ImageName], name).toBeTruthy();
  }
  const profiles = ["conservative", "conservative-moderate", "moderate-aggressive", "aggressive"] as const;
  const urls = profiles.flatMap((p) => (["profile", "percentage", "chart"] as const).map((k) => riskProfileImage(p, k)));
  expect(new Set(urls).size).toBe(12);
});
