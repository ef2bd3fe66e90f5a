// The stock screen: the canvas of the active workspace, with the PIN form over it when asked.
import { useParams } from "react-router";

import { StockCanvas } from "../../components/widget/stock_canvas";
import { PinForm } from "../../components/pin/pin_form";

export function StockScreen() {
  const params = useParams();
  return (
    <section data-screen="StockScreen" data-params={JSON.stringify(params)} style={{ height: "100%" }}>
      <StockCanvas pinForm={(close) => <PinForm onClose={close} />} />
    </section>
  );
}
