// The data a buy or sell order form opens with: the widgets that show prices (order books, price
// ladders, positions) open a form through the shared opener with it.
export interface OrderFormData {
  stockCode?: string;
  /** The limit price per share; 0 or absent leaves the price to the form. */
  ordPrice?: number;
}
